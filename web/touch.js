// The page's touch controls: on a touch screen the buttons with a data-key (index.html) show
// beside or below the picture. Each holds its key down while a finger (or the mouse) is on it:
// the host puts it in the key-state snapshot the game reads, beside the keyboard's
// (src/host/sdl/input_touch_web.cpp), so the game sees the key as it sees any other. Fire
// charges while it is held and fires when it is let go, as Space does.
"use strict";
(() => {
  // The host's numbers for the keys, in its order (kTouchKeys there).
  const kKeys = ["left", "right", "up", "down", "space", "enter"];
  const buttons = Array.from(document.querySelectorAll(".pad [data-key]"));
  const held = new Map(buttons.map((b) => [b, new Set()]));

  function tellHost(key, down) {
    const n = kKeys.indexOf(key);
    // Before the game runs, and after it ended, there is no one to tell.
    if (n < 0 || typeof Module !== "object" || !Module.calledRun || Module.corvaleEnded ||
        typeof Module._corvale_touch_key !== "function") return;
    try { Module._corvale_touch_key(n, down ? 1 : 0); } catch (e) { /* the game has ended */ }
  }
  function press(button, pointer) {
    const fingers = held.get(button);
    if (fingers.has(pointer)) return;
    fingers.add(pointer);
    if (fingers.size === 1) {
      button.classList.add("held");
      tellHost(button.dataset.key, true);
    }
  }
  function release(button, pointer) {
    const fingers = held.get(button);
    if (!fingers.delete(pointer)) return;
    if (fingers.size === 0) {
      button.classList.remove("held");
      tellHost(button.dataset.key, false);
    }
  }
  function releaseAll() {
    for (const button of buttons) {
      for (const pointer of Array.from(held.get(button))) release(button, pointer);
    }
  }
  window.corvaleTouchReleaseAll = () => {
    for (const button of buttons) {
      held.get(button).clear();
      button.classList.remove("held");
    }
  };

  for (const button of buttons) {
    button.addEventListener("pointerdown", (e) => {
      e.preventDefault();
      try { button.setPointerCapture(e.pointerId); } catch (err) { /* gone already */ }
      press(button, e.pointerId);
    });
    for (const type of ["pointerup", "pointercancel", "lostpointercapture"]) {
      button.addEventListener(type, (e) => release(button, e.pointerId));
    }
    // No long-press menu, no selection, no double-tap zoom on a control.
    button.addEventListener("contextmenu", (e) => e.preventDefault());
    button.addEventListener("touchstart", (e) => e.preventDefault(), { passive: false });
  }
  // A page put away lets go of everything it held.
  document.addEventListener("visibilitychange", () => { if (document.hidden) releaseAll(); });
  window.addEventListener("blur", releaseAll);

  // On a touch screen the page shows the controls: from the start where the screen is one,
  // else from the first touch.
  function touchMode() {
    if (document.body.classList.contains("touch")) return;
    document.body.classList.add("touch");
    window.dispatchEvent(new Event("resize"));
    if (typeof fit === "function") fit();
  }
  if (window.matchMedia && matchMedia("(any-pointer: coarse)").matches) touchMode();
  window.addEventListener("touchstart", touchMode, { capture: true, passive: true });
  // No scroll, pinch or double-tap zoom of the page while it is played by touch.
  document.addEventListener("touchmove", (e) => {
    if (document.body.classList.contains("touch") && e.cancelable) e.preventDefault();
  }, { passive: false });
  document.addEventListener("gesturestart", (e) => e.preventDefault());
})();
