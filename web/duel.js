"use strict";
// The duel with a friend, in the page: through the server the page came from (or ?server=),
// over the browser's WebSocket. "Duel a friend" opens the page again as ?invite: the game makes
// a room there and the page shows its code, with a link that joins it and a button that copies
// the link. Opening that link (?join=XXXX-XXXX) joins. The game itself does the rest
// (src/host/net/relay_web.cpp): this file only says where the server is and shows the code.
// It comes after the page's own script, which it completes.
const corvaleDuel = (() => {
  const params = new URLSearchParams(location.search);
  const secure = location.protocol === "https:";

  // An invite code as the page's link writes it: 4 letters or digits, a dash, 4 more. The game
  // reads it properly.
  const isCode = (text) => /^[0-9A-Za-z]{4}-?[0-9A-Za-z]{4}$/.test(text || "");

  // The server as the game's --server names it (HOST[:PORT]), and the WebSocket's address. A
  // ?server= may be HOST[:PORT] or a ws:// or wss:// address of its own; without one, the
  // duel's address is beside the page (a server that serves the page, or a proxy in front of
  // it, answers /duel there).
  function where() {
    const given = params.get("server");
    if (given && /^wss?:\/\//i.test(given)) {
      const url = new URL(given);
      return { server: url.host, url: url.href };
    }
    if (given) return { server: given, url: (secure ? "wss://" : "ws://") + given + "/duel" };
    const url = new URL("duel", location.href);
    url.protocol = secure ? "wss:" : "ws:";
    url.search = "";
    url.hash = "";
    return { server: location.host, url: url.href };
  }

  const asked = params.has("invite") || isCode(params.get("join"));

  // The game's command line: the network duel's options, which the page keeps out of its own
  // (index.html's kPageOnly), and --server where the game needs one, named as it reads it.
  // ?host and ?join=ADDRESS go to the game too, which says that a page cannot.
  function prepare(options, args) {
    const host = options.find((o) => o.name === "host");
    const join = options.find((o) => o.name === "join");
    if (host) args.push("--host");
    if (join && join.value) args.push("--join", join.value);
    if (params.has("invite")) args.push("--invite");
    if (asked) args.push("--server", where().server);
  }

  // The link that joins a room: this page, the code, the server if one was named, and the
  // choices that must agree on both sides.
  function joinLink(code) {
    const url = new URL("index.html", location.href);
    const query = new URLSearchParams();
    query.set("join", code);
    if (params.get("server")) query.set("server", params.get("server"));
    if (params.has("quick-camera")) query.set("quick-camera", "");
    url.search = query.toString().replace(/=(&|$)/g, "$1");
    url.hash = "";
    return url.href;
  }

  let box = null;
  function showCode(code) {
    box = document.createElement("div");
    box.id = "duel-box";
    box.style.cssText = "position:absolute;inset:auto 0 auto 0;top:20%;margin:auto;width:min(90%,520px);" +
      "background:#111c;border:1px solid #555;border-radius:8px;padding:18px;text-align:center;" +
      "color:#ddd;z-index:2";
    const title = document.createElement("div");
    title.textContent = "Your invite code";
    const big = document.createElement("div");
    big.id = "duel-code";
    big.textContent = code;
    big.style.cssText = "font:bold 56px/1.2 ui-monospace,monospace;letter-spacing:4px;color:#fff;" +
      "margin:6px 0 10px";
    const line = document.createElement("div");
    line.append("Send your friend this link: ");
    const link = document.createElement("a");
    link.id = "duel-link";
    link.href = joinLink(code);
    link.textContent = link.href;
    link.style.color = "#8cf";
    link.style.wordBreak = "break-all";
    line.append(link);
    const copy = document.createElement("button");
    copy.id = "duel-copy";
    copy.textContent = "Copy the link";
    copy.style.marginTop = "10px";
    copy.addEventListener("click", async () => {
      try {
        await navigator.clipboard.writeText(link.href);
      } catch (e) {
        // Outside https and this machine the browser keeps the clipboard to itself: the old way.
        const field = document.createElement("textarea");
        field.value = link.href;
        document.body.append(field);
        field.select();
        document.execCommand("copy");
        field.remove();
      }
      copy.textContent = "Copied";
    });
    const wait = document.createElement("div");
    wait.textContent = "Waiting for your friend to join… (or tell them the code: " +
      "corvale --duel --join " + code + ")";
    wait.style.cssText = "margin-top:10px;font-size:13px;color:#aaa";
    box.append(title, big, line, document.createElement("br"), copy, wait);
    document.getElementById("stage").append(box);
  }

  // What the game tells the page: the room's code, and that both are there.
  function heard(what, code) {
    if (what === "code" && !box) showCode(code);
    if (what === "paired") {
      if (box) box.remove();
      box = null;
      document.getElementById("canvas").focus();
    }
  }

  function attach(module) {
    if (!asked) return;
    module.corvaleRelayUrl = where().url;
    module.corvaleRelayHeard = heard;
    const onExit = module.onExit;
    module.onExit = (code) => {
      if (box) box.remove();
      box = null;
      if (onExit) onExit(code);
    };
  }

  // The button: the page again, as ?invite, with this page's other choices.
  function offerButton() {
    const place = document.getElementById("duel-friend");
    if (!place || asked) return;
    const button = document.createElement("button");
    button.id = "duel-friend-button";
    button.textContent = "Duel a friend";
    button.addEventListener("click", () => {
      const query = new URLSearchParams(location.search);
      for (const name of ["host", "join", "invite"]) query.delete(name);
      query.set("invite", "");
      location.search = "?" + query.toString().replace(/=(&|$)/g, "$1");
    });
    place.append(button);
  }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", offerButton);
  else offerButton();

  // The page's own script (index.html) has made the game's command line and its Module by now,
  // and starts the game only once its files have come.
  if (typeof args !== "undefined" && typeof address !== "undefined") prepare(address.options, args);
  if (typeof Module !== "undefined") attach(Module);

  return { prepare, attach, isCode };
})();
