// The page's language: the first of the browser's languages (navigator.languages) that the game
// has texts for, English being always there (the texts are written in it). Loaded before the
// game's script:
//   corvaleLanguage()     the POSIX locale name the game is given (ENV.LANG), such as
//                         "ko_KR.UTF-8" or "en_US.UTF-8"
//   corvaleText(msgid)    one of the page's own texts in that language; msgid is the English
//                         text, and "{name}" in it takes values.name when values are given
// The translations of the page's texts, made from po/ by po/page-catalogue (the build's target
// corvale_page_texts): not edited by hand.
"use strict";

// @CORVALE_CATALOGUES@
const corvaleCatalogues = {
  "ko": {
    "Aim down": "\ud3ec\uc2e0 \ub0b4\ub9ac\uae30",
    "Aim up": "\ud3ec\uc2e0 \uc62c\ub9ac\uae30",
    "Alt+Enter": "Alt+Enter",
    "Close": "\ub2eb\uae30",
    "Drive left": "\uc67c\ucabd\uc73c\ub85c \uc774\ub3d9",
    "Drive right": "\uc624\ub978\ucabd\uc73c\ub85c \uc774\ub3d9",
    "Enter": "Enter",
    "Esc": "Esc",
    "Fire": "\ubc1c\uc0ac",
    "Fire: hold to charge, let go to fire; it also leaves the last screen": "\ubc1c\uc0ac: \ub204\ub974\uace0 \uc788\uc73c\uba74 \ud798\uc744 \ubaa8\uc73c\uace0, \ub5bc\uba74 \ubc1c\uc0ac\ud569\ub2c8\ub2e4. \ub9c8\uc9c0\ub9c9 \ud654\uba74\ub3c4 \ub118\uae41\ub2c8\ub2e4",
    "Loading\u2026": "\ubd88\ub7ec\uc624\ub294 \uc911\u2026",
    "Next": "\ub2e4\uc74c",
    "Next: leave the banner": "\ub2e4\uc74c: \uc548\ub0b4 \ud654\uba74 \ub118\uae30\uae30",
    "Play again": "\ub2e4\uc2dc \ud558\uae30",
    "Reload": "\uc0c8\ub85c \uace0\uce68",
    "Sound starts with your first key or touch.": "\uc18c\ub9ac\ub294 \ucc98\uc74c\uc73c\ub85c \ud0a4\ub97c \ub204\ub974\uac70\ub098 \ud654\uba74\uc744 \ud130\uce58\ud558\uba74 \ub098\uc635\ub2c8\ub2e4.",
    "Space": "Space",
    "Starting\u2026": "\uc2dc\uc791\ud558\ub294 \uc911\u2026",
    "The game": "\uac8c\uc784 \ud654\uba74",
    "The game has ended.": "\uac8c\uc784\uc774 \ub05d\ub0ac\uc2b5\ub2c8\ub2e4.",
    "The game stopped:": "\uac8c\uc784\uc774 \uba48\ucdc4\uc2b5\ub2c8\ub2e4:",
    "The game's files arrived damaged or incomplete: reload the page to fetch them again.": "\uac8c\uc784 \ud30c\uc77c\uc774 \uc190\uc0c1\ub418\uc5c8\uac70\ub098 \ub35c \ubc1b\uc544\uc84c\uc2b5\ub2c8\ub2e4. \ud398\uc774\uc9c0\ub97c \uc0c8\ub85c \uace0\uccd0 \ub2e4\uc2dc \ubc1b\uc73c\uc138\uc694.",
    "The game's files could not be downloaded: check the connection, then reload the page.": "\uac8c\uc784 \ud30c\uc77c\uc744 \ubc1b\uc744 \uc218 \uc5c6\uc2b5\ub2c8\ub2e4. \uc5f0\uacb0\uc744 \ud655\uc778\ud55c \ub4a4 \ud398\uc774\uc9c0\ub97c \uc0c8\ub85c \uace0\uce58\uc138\uc694.",
    "The page takes these options in its address (index.html?quick-camera&volume=40):": "\ud398\uc774\uc9c0 \uc8fc\uc18c\uc5d0 \ub2e4\uc74c \uc635\uc158\uc744 \ubd99\uc77c \uc218 \uc788\uc2b5\ub2c8\ub2e4 (index.html?quick-camera&volume=40):",
    "This browser cannot run the game: it has no WebAssembly.": "\uc774 \ube0c\ub77c\uc6b0\uc800\ub294 WebAssembly\ub97c \uc9c0\uc6d0\ud558\uc9c0 \uc54a\uc544 \uac8c\uc784\uc744 \uc2e4\ud589\ud560 \uc218 \uc5c6\uc2b5\ub2c8\ub2e4.",
    "This browser could not start the game's program: reload the page, or try another browser.": "\uc774 \ube0c\ub77c\uc6b0\uc800\uc5d0\uc11c \uac8c\uc784 \ud504\ub85c\uadf8\ub7a8\uc744 \uc2dc\uc791\ud558\uc9c0 \ubabb\ud588\uc2b5\ub2c8\ub2e4. \ud398\uc774\uc9c0\ub97c \uc0c8\ub85c \uace0\uce58\uac70\ub098 \ub2e4\ub978 \ube0c\ub77c\uc6b0\uc800\ub97c \uc0ac\uc6a9\ud574 \ubcf4\uc138\uc694.",
    "aim": "\uc870\uc900",
    "drive": "\uc774\ub3d9",
    "duel": "\ub300\uc804",
    "full screen": "\uc804\uccb4 \ud654\uba74",
    "hold to charge": "\ub204\ub974\uace0 \uc788\uc73c\uba74 \ud798 \ubaa8\uc73c\uae30",
    "hold to charge, let go to fire": "\ub204\ub974\uace0 \uc788\uc73c\uba74 \ud798\uc744 \ubaa8\uc73c\uace0, \ub5bc\uba74 \ubc1c\uc0ac",
    "mute": "\uc18c\ub9ac \ub044\uae30",
    "next stage": "\ub2e4\uc74c \uc2a4\ud14c\uc774\uc9c0",
    "no logo": "\ub85c\uace0 \uc5c6\uc774",
    "play without sound": "\uc18c\ub9ac \uc5c6\uc774 \ud50c\ub808\uc774",
    "quick camera": "\ube60\ub978 \uce74\uba54\ub77c",
    "quit": "\ub05d\ub0b4\uae30",
    "record the game and offer the record for download at its end": "\uac8c\uc784\uc744 \uae30\ub85d\ud558\uace0, \ub05d\ub098\uba74 \uae30\ub85d \ud30c\uc77c\uc744 \ub0b4\ub824\ubc1b\uac8c \ud569\ub2c8\ub2e4",
    "screenshot": "\ud654\uba74 \ucea1\ucc98",
    "sound at N percent, 0 to 100": "\uc18c\ub9ac \ud06c\uae30 N\ud37c\uc13c\ud2b8 (0\ubd80\ud130 100\uae4c\uc9c0)",
    "start without the logo": "\ub85c\uace0 \uc5c6\uc774 \uc2dc\uc791",
    "the camera pans 16 times as fast between turns": "\ucc28\ub840 \uc0ac\uc774\uc5d0 \uce74\uba54\ub77c\uac00 16\ubc30 \ube60\ub974\uac8c \uc6c0\uc9c1\uc785\ub2c8\ub2e4",
    "two people, one tank each, taking turns at one keyboard or screen": "\ub450 \uc0ac\ub78c\uc774 \ud0f1\ud06c\ub97c \ud558\ub098\uc529 \ub9e1\uc544 \ud55c \ud0a4\ubcf4\ub4dc\ub098 \ud654\uba74\uc5d0\uc11c \ubc88\uac08\uc544 \ud50c\ub808\uc774"
  }
};
// @CORVALE_CATALOGUES_END@

// A language tag (BCP 47: "ko", "ko-KR", "zh-Hant-TW", "es-419") as its language and region.
function corvaleSplitTag(tag) {
  const parts = String(tag).toLowerCase().split(/[-_]/);
  const language = parts[0];
  if (!/^[a-z]{2,3}$/.test(language)) return null;
  const region = parts.slice(1).find((part) => /^([a-z]{2}|[0-9]{3})$/.test(part));
  return { language, region: region ? region.toUpperCase() : "" };
}

// The territory a bare language is given in the locale name, where it has one chiefly.
const corvaleDefaultRegions = { en: "US", ko: "KR" };

// Chooses among the tags, best first: the language, its catalogue (null for English) and the
// locale name for the game.
function corvaleChoose(tags, catalogues) {
  for (const tag of tags) {
    const split = corvaleSplitTag(tag);
    if (split === null) continue;
    const withRegion = split.region ? split.language + "_" + split.region : "";
    let key = null;
    if (withRegion && Object.prototype.hasOwnProperty.call(catalogues, withRegion)) key = withRegion;
    else if (Object.prototype.hasOwnProperty.call(catalogues, split.language)) key = split.language;
    else if (split.language !== "en") continue;
    const region = split.region || corvaleDefaultRegions[split.language] || "";
    const locale = split.language + (region ? "_" + region : "") + ".UTF-8";
    return { language: split.language, catalogue: key === null ? null : catalogues[key], locale };
  }
  return { language: "en", catalogue: null, locale: "en_US.UTF-8" };
}

function corvaleBrowserTags() {
  const nav = typeof navigator !== "undefined" ? navigator : {};
  if (Array.isArray(nav.languages) && nav.languages.length > 0) return nav.languages;
  return nav.language ? [nav.language] : [];
}

const corvaleChosen = corvaleChoose(corvaleBrowserTags(), corvaleCatalogues);

function corvaleLanguage() {
  return corvaleChosen.locale;
}

function corvaleText(msgid, values) {
  const catalogue = corvaleChosen.catalogue;
  let text = catalogue && typeof catalogue[msgid] === "string" && catalogue[msgid] !== ""
    ? catalogue[msgid] : msgid;
  if (values) {
    text = text.replace(/\{([a-z0-9_]+)\}/gi, (whole, name) =>
      Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : whole);
  }
  return text;
}

// The page says which language it is in (for the fonts and for screen readers).
if (typeof document !== "undefined" && document.documentElement) {
  document.documentElement.lang = corvaleChosen.language;
}
