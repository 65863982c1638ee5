/*
 * Lays out the generated art on one tall picture: enlarged sprite frames, a HUD strip, stage
 * thumbnails and mock battle screens. MakeContactSheet goes from top to bottom with a running y
 * that each section moves on by its own height, so a section that grows needs a larger step.
 * Frames, sky and stages are made once and reused further down. The mock screens place sprites by
 * their hot spots and draw the HUD over the scene.
 */
#include "sheet.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "font.h"
#include "scenery.h"
#include "sprites.h"
#include "stages.h"

namespace assetgen {

namespace {

const Rgb kPaper{36, 38, 46}, kInk{230, 232, 240}, kHot{255, 0, 255};

void Label(Image& img, const Font& f, const std::string& text, int x, int y, Rgb c = kInk) {
    DrawText(img, f.Render(text), x, y, c);
}

// A frame enlarged on a checkerboard (so see-through pixels show) with its hot spot marked.
void FrameCell(Image& img, const SpriteFrame& f, int x, int y, int zoom, const Font& font,
               const std::string& caption) {
    const int w = f.width * zoom, h = f.height * zoom;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            Rgb c = f.pixels.At(i / zoom, j / zoom);
            if (c == kClear) {
                // The squares are four sheet pixels wide whatever the zoom, so the pattern looks
                // alike in each cell.
                c = ((i / 4 + j / 4) & 1) ? Rgb{90, 94, 104} : Rgb{70, 74, 84};
            }
            img.Set(x + i, y + j, c);
        }
    }
    // Half a zoom step is added to hit the middle of the enlarged pixel: with zoom 4 and hot spot
    // 18 the cross sits at 74.
    const int hx = x + f.hotX * zoom + zoom / 2, hy = y + f.hotY * zoom + zoom / 2;
    // The arms reach two frame pixels each way, so they stick out of the frame when the hot spot
    // is at its border.
    for (int k = -zoom * 2; k <= zoom * 2; ++k) {
        img.Set(hx + k, hy, kHot);
        img.Set(hx, hy + k, kHot);
    }
    Label(img, font, caption, x, y + h + 3);
}

// Where a tank put at (x, y) comes to rest: its foot row one below the ground's top.
int SettledY(const Image& stage, int x, int y) {
    // Only the single column x is searched, not the tank's whole width. The result is the row for
    // the hot spot: ground starting at row 500 gives 501 - kTankHotY. A start inside the ground
    // settles right there.
    for (int r = std::max(0, y); r < stage.Height(); ++r) {
        if (stage.At(x, r) != kClear) {
            return r - kTankHotY + 1;
        }
    }
    // A column with no ground below the start rests the tank on the stage's bottom edge.
    return stage.Height() - kTankHotY;
}

// Puts the frame's hot spot, not its corner, at (x, y).
void DrawSprite(Image& screen, const SpriteFrame& f, int x, int y) {
    screen.Paste(f.pixels, x - f.hotX, y - f.hotY, true);
}

void DrawHud(Image& screen, const std::vector<SpriteFrame>& ui,
             const std::vector<SpriteFrame>& tank, int angle, const Font& readout) {
    // The panel goes first because the bars, the dial mark and the digits lie on top of it.
    DrawSprite(screen, ui[0], 0, kPanelTop);
    for (int i = 0; i < 30; ++i) {
        DrawSprite(screen, ui[2], kBarX + kPowerUnitStep * i, kPowerBarY);
    }
    // The bars are built from one frame repeated at one-pixel steps; the opponent's stops at 210
    // of the player's 300.
    for (int i = 0; i < 300; ++i) {
        DrawSprite(screen, ui[3], kBarX + i, kPlayerBarY);
        if (i < 210) {
            DrawSprite(screen, ui[3], kBarX + i, kEnemyBarY);
        }
    }
    double a = angle * 3.1415926535 * (1.0 / 180);
    // Rows grow downwards, so 315 degrees points up and to the right: the mark moves 24 pixels
    // right and 24 up, the fractions being cut off.
    DrawSprite(screen, tank[10], kDialX + static_cast<int>(35 * std::cos(a)),
               kDialY + static_cast<int>(35 * std::sin(a)));
    DrawSprite(screen, ui[6], 400, 300);
    char text[8];
    std::snprintf(text, sizeof text, "%3d", angle);
    DrawText(screen, readout.Render(text), kReadoutX, kReadoutY, Rgb{255, 0, 0});
}

Image MockScreen(const Image& stage, const Image& sky, int index,
                 const std::vector<SpriteFrame>& tank, const std::vector<SpriteFrame>& ui,
                 const Font& readout) {
    Image screen = sky;
    StartPoint p = kPlayerStarts[index], e = kEnemyStarts[index];
    int py = SettledY(stage, p.x, p.y), ey = SettledY(stage, e.x, e.y);
    // The camera centres the player but stops at the stage's edges: a player at x = 100 gives camX
    // 0 and appears at 100, one at 400 gives 80 and appears at 320. The stage must be at least 640
    // x 480, or the clamp limits would cross.
    int camX = std::clamp(p.x - 320, 0, stage.Width() - 640);
    int camY = std::clamp(py - 240, 0, stage.Height() - 480);
    // The stage is pasted with its clear pixels left out, so the sky copied above shows through.
    screen.Paste(stage.Crop(camX, camY, 640, 480), 0, 0, true);
    // Stage positions become screen positions by subtracting the camera; an opponent far away
    // simply falls outside the picture.
    DrawSprite(screen, tank[6], p.x - camX, py - camY);
    DrawSprite(screen, tank[0], e.x - camX, ey - camY);
    DrawSprite(screen, tank[10], p.x - camX, py - camY - tank[0].height);
    DrawHud(screen, ui, tank, 315, readout);
    return screen;
}

}  // namespace

Image MakeContactSheet() {
    const int width = 1340;
    // The canvas starts at a fixed height and is cut to the final y at the end, so this height has
    // to hold the sum of the steps.
    Image sheet(width, 4760, kPaper);
    Font head(true, 20), text(false, 13), readout(false, 13, false);
    auto tank = MakeTankFrames();
    auto blast = MakeBlastFrames();
    auto ui = MakeUiFrames();
    Image sky = MakeBackground();
    int y = 10;
    Label(sheet, head, "Corvale: generated data (magenta cross = hot spot)", 10, y);
    y += 40;

    Label(sheet, head, "Player.Spr (x4)", 10, y);
    y += 30;
    for (int i = 0; i < 16; ++i) {
        const SpriteFrame& f = tank[i];
        std::string cap = std::to_string(i) + ": " + std::to_string(f.width) + "x" +
                          std::to_string(f.height) + " hot " + std::to_string(f.hotX) + "," +
                          std::to_string(f.hotY);
        // Eight cells a row: frame 9 goes to column 1 of row 1, at x = 175 and 125 pixels down.
        FrameCell(sheet, f, 10 + (i % 8) * 165, y + (i / 8) * 125, 4, text, cap);
    }
    y += 260;

    Label(sheet, head, "dum.Spr (x2)", 10, y);
    y += 30;
    for (int i = 0; i < 10; ++i) {
        const SpriteFrame& f = blast[i];
        FrameCell(
            sheet, f, 10 + i * 132, y, 2, text,
            std::to_string(i) + ": hot " + std::to_string(f.hotX) + "," + std::to_string(f.hotY));
    }
    y += 150;

    Label(sheet, head, "ETC.Spr", 10, y);
    y += 30;
    int x = 10;
    for (int i : {1, 2, 3, 4, 5, 6}) {
        const SpriteFrame& f = ui[i];
        FrameCell(
            sheet, f, x, y, 4, text,
            std::to_string(i) + ": hot " + std::to_string(f.hotX) + "," + std::to_string(f.hotY));
        // The step is at least 110 pixels, which leaves room for the caption under a narrow frame.
        x += std::max(f.width * 4, 90) + 20;
    }
    FrameCell(sheet, ui[10], x + 20, y, 1, text, "10: prompt, hot centred");
    y += 110;
    for (int i : {7, 8, 9}) {
        FrameCell(sheet, ui[i], 10 + (i - 7) * 445, y, 1, text, std::to_string(i) + ": banner");
    }
    y += 200;

    Label(sheet, head, "Duel.Spr: panel, banners (the game adds the tally), digits, tags, pip", 10,
          y);
    y += 30;
    {
        auto duel = MakeDuelFrames();
        sheet.Paste(duel[0].pixels, 10, y);
        y += 110;
        for (int i = 1; i <= 5; ++i) {
            // Three banners a row, so 1 to 3 fill the first row and 4 and 5 the second.
            FrameCell(sheet, duel[i], 10 + ((i - 1) % 3) * 445, y + ((i - 1) / 3) * 230, 1, text,
                      std::to_string(i) + ": banner");
        }
        y += 460;
        int dx = 10;
        for (int i = 6; i < 16; ++i) {
            FrameCell(sheet, duel[i], dx, y, 2, text, std::to_string(i));
            dx += std::max(duel[i].width * 2, 40) + 20;
        }
        y += 120;
    }

    Label(sheet, head, "HUD mock-up (x2): panel, full power, full bars, dial at 315", 10, y);
    y += 30;
    {
        Image screen(640, 480);
        screen.Paste(sky, 0, 0);
        // DrawHud works in screen coordinates, so it draws on a full screen and the panel strip is
        // cut out afterwards.
        DrawHud(screen, ui, tank, 315, readout);
        sheet.Paste(screen.Crop(0, kPanelTop, 640, 98).Enlarged(2), 10, y);
    }
    y += 210;

    Label(sheet, head, "Stages (thumbnails; P = player start, E = opponent start)", 10, y);
    y += 30;
    std::vector<Image> stages;
    // Kept in a vector because the thumbnails and the battle views both need them.
    for (int s = 0; s < kStageCount; ++s) {
        stages.push_back(MakeStage(s));
    }
    for (int s = 0; s < kStageCount; ++s) {
        const Image& st = stages[s];
        Image composite(st.Width(), st.Height());
        for (int j = 0; j < st.Height(); ++j) {
            for (int i = 0; i < st.Width(); ++i) {
                Rgb c = st.At(i, j);
                // Clear pixels are filled from a sky stretched over the whole stage before
                // shrinking, so the marker colour can't reach the thumbnail.
                composite.Set(
                    i, j, c == kClear ? sky.At(i * 640 / st.Width(), j * 480 / st.Height()) : c);
            }
        }
        // The height follows from the stage's proportions, and the start points below are scaled
        // by the same ratios.
        const int tw = 650, th = tw * st.Height() / st.Width();
        Image thumb = composite.Reduced(tw, th);
        for (StartPoint p : {kPlayerStarts[s], kEnemyStarts[s]}) {
            int px = p.x * tw / st.Width(), py = p.y * th / st.Height();
            thumb.FillRect(px - 2, py - 2, 5, 5, kHot);
        }
        int cx = 10 + (s % 2) * 665, cy = y + (s / 2) * (th + 30);
        sheet.Paste(thumb, cx, cy);
        Label(sheet, text,
              "Stage0" + std::to_string(s + 1) + ".bmp  " + StageName(s) + "  " +
                  std::to_string(st.Width()) + "x" + std::to_string(st.Height()),
              cx, cy + th + 4);
        int ppx = kPlayerStarts[s].x * tw / st.Width(), epx = kEnemyStarts[s].x * tw / st.Width();
        Label(sheet, text, "P", cx + ppx - 3, cy + kPlayerStarts[s].y * th / st.Height() - 20,
              kHot);
        Label(sheet, text, "E", cx + epx - 3, cy + kEnemyStarts[s].y * th / st.Height() - 20, kHot);
    }
    // Repeats the thumbnail height from the stage constants, so it matches only while the stages
    // have that size. Three rows of two leave room for six.
    y += 3 * (650 * kStageHeight / kStageWidth + 30) + 10;

    Label(sheet, head, "Battle view mock-ups at 1:1 (camera on the player)", 10, y);
    y += 30;
    for (int s = 0; s < kStageCount; ++s) {
        int cx = 10 + (s % 2) * 665, cy = y + (s / 2) * 490;
        sheet.Paste(MockScreen(stages[s], sky, s, tank, ui, readout), cx, cy);
    }
    // The plain sky takes the second cell of the third row; a stage with index 5 would be painted
    // over here.
    sheet.Paste(sky, 10 + 665, y + 2 * 490);
    Label(sheet, text, "Back.bmp", 10 + 665 + 4, y + 2 * 490 + 4);
    y += 3 * 490;
    Label(sheet, head, "logo.bmp and the window icon (x2, x1)", 10, y);
    y += 30;
    sheet.Paste(MakeLogo(), 10, y);
    sheet.Paste(MakeIcon().Enlarged(2), 675, y);
    sheet.Paste(MakeIcon(), 820, y);
    y += 490;
    // Trims the unused canvas below the last section.
    return sheet.Crop(0, 0, width, y);
}

}  // namespace assetgen
