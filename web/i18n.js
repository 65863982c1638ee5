// The page's language: the first of the browser's languages (navigator.languages) that the game
// has texts for, English being always there (the texts are written in it). Loaded before the
// game's script:
//   corvaleLanguage()     the POSIX locale name the game is given (ENV.LANG), such as
//                         "ko_KR.UTF-8" or "en_US.UTF-8"
//   corvaleText(msgid)    one of the page's own texts in that language; msgid is the English
//                         text, and "{name}" in it takes values.name when values are given
// The build puts the catalogues of po/ (each language's translations) in place of the empty
// object below; without them everything is English.
"use strict";

const corvaleCatalogues = /* @CORVALE_CATALOGUES@ */ {};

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
