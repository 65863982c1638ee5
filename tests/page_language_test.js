// The page's language (web/i18n.js): the first of the browser's languages the game has texts
// for, English always being one; the locale name the game is given; the page's texts in that
// language.
// Usage: node tests/page_language_test.js web/i18n.js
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
  // browser's languages, locale for the game, page's language, "Reload" in it
  [["ko-KR", "en-US"], "ko_KR.UTF-8", "ko", "새로 고침"],
  [["ko"], "ko_KR.UTF-8", "ko", "새로 고침"],
  [["ko-KP"], "ko_KP.UTF-8", "ko", "새로 고침"],
  [["en-US", "ko"], "en_US.UTF-8", "en", "Reload"],
  [["en-GB"], "en_GB.UTF-8", "en", "Reload"],
  [["en"], "en_US.UTF-8", "en", "Reload"],
  // No texts in German or French: the next language the browser names.
  [["de-DE", "fr", "ko"], "ko_KR.UTF-8", "ko", "새로 고침"],
  [["de-DE", "en", "ko"], "en_US.UTF-8", "en", "Reload"],
  [["de-DE"], "en_US.UTF-8", "en", "Reload"],
  // Konkani is not Korean; nor is a tag that is no language.
  [["kok-IN", "x", "*"], "en_US.UTF-8", "en", "Reload"],
  [["KO_kr"], "ko_KR.UTF-8", "ko", "새로 고침"],
  [[], "en_US.UTF-8", "en", "Reload"],
];
for (const [languages, locale, language, text] of cases) {
  const p = page({ languages });
  const where = JSON.stringify(languages);
  assert.strictEqual(vm.runInContext("corvaleLanguage()", p), locale, where);
  assert.strictEqual(p.document.documentElement.lang, language, where);
  assert.strictEqual(vm.runInContext('corvaleText("Reload")', p), text, where);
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
