// The page's language (web/i18n.js, with the catalogues the build puts in it): the first of
// the browser's languages the game has texts for, English always being one; the locale name
// the game is given; the page's texts in that language.
// Usage: node tests/page_language_test.js BUILT_I18N_JS
"use strict";
const assert = require("assert");
const fs = require("fs");
const vm = require("vm");

const script = fs.readFileSync(process.argv[2], "utf8");

// The script in a page of its own whose browser reports these languages.
function page(navigatorLike) {
  const context = { navigator: navigatorLike, document: { documentElement: {} } };
  vm.createContext(context);
  vm.runInContext(script, context);
  return context;
}

const cases = [
  // browser's languages, locale for the game, page's language, "Sound effects" in it
  [["ko-KR", "en-US"], "ko_KR.UTF-8", "ko", "다이렉트 사운드"],
  [["ko"], "ko_KR.UTF-8", "ko", "다이렉트 사운드"],
  [["ko-KP"], "ko_KP.UTF-8", "ko", "다이렉트 사운드"],
  [["en-US", "ko"], "en_US.UTF-8", "en", "Sound effects"],
  [["en-GB"], "en_GB.UTF-8", "en", "Sound effects"],
  [["en"], "en_US.UTF-8", "en", "Sound effects"],
  // No texts in German or French: the next language the browser names.
  [["de-DE", "fr", "ko"], "ko_KR.UTF-8", "ko", "다이렉트 사운드"],
  [["de-DE", "en", "ko"], "en_US.UTF-8", "en", "Sound effects"],
  [["de-DE"], "en_US.UTF-8", "en", "Sound effects"],
  // Konkani is not Korean; nor is a tag that is no language.
  [["kok-IN", "x", "*"], "en_US.UTF-8", "en", "Sound effects"],
  [["KO_kr"], "ko_KR.UTF-8", "ko", "다이렉트 사운드"],
  [[], "en_US.UTF-8", "en", "Sound effects"],
];
for (const [languages, locale, language, text] of cases) {
  const p = page({ languages });
  const where = JSON.stringify(languages);
  assert.strictEqual(vm.runInContext("corvaleLanguage()", p), locale, where);
  assert.strictEqual(p.document.documentElement.lang, language, where);
  assert.strictEqual(vm.runInContext('corvaleText("Sound effects")', p), text, where);
}

// Browsers with only navigator.language, or none at all.
assert.strictEqual(vm.runInContext("corvaleLanguage()", page({ language: "ko-KR" })), "ko_KR.UTF-8");
assert.strictEqual(vm.runInContext("corvaleLanguage()", page({})), "en_US.UTF-8");

// A text with no translation is the English itself; values fill its {names}, in either language.
const korean = page({ languages: ["ko"] });
assert.strictEqual(vm.runInContext('corvaleText("No such text")', korean), "No such text");
assert.strictEqual(vm.runInContext('corvaleText("{a} of {b}, {c}", { a: 1, b: "2" })', korean),
  "1 of 2, {c}");
assert.strictEqual(vm.runInContext('corvaleText("toString")', korean), "toString");
console.log("the page's language and its texts are as expected");
