// The script every published page runs: the navigation tree and the search.
// It builds every element with createElement and textContent, so no text from
// a note is ever read as markup, and writes only addresses under the site's root.

/** The source of site.js. */
export const SITE_SCRIPT = `(function () {
  "use strict";
  var site = window.__CORVANE_SITE__;
  if (!site || !Array.isArray(site.notes)) return;
  var root = document.documentElement.getAttribute("data-root") || "";
  var current = document.body.getAttribute("data-page") || "";
  var collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });
  var MAX_RESULTS = 20;
  var SNIPPET_BEFORE = 30;
  var SNIPPET_AFTER = 90;

  function address(path) {
    return root + path.split("/").map(encodeURIComponent).join("/");
  }
  function link(note) {
    var a = document.createElement("a");
    a.href = address(note.p);
    a.textContent = note.t;
    return a;
  }

  function buildTree() {
    var top = { folders: {}, pages: [] };
    site.notes.forEach(function (note) {
      var parts = note.p.split("/");
      var node = top;
      for (var i = 0; i < parts.length - 1; i++) {
        if (!Object.prototype.hasOwnProperty.call(node.folders, parts[i])) node.folders[parts[i]] = { folders: {}, pages: [] };
        node = node.folders[parts[i]];
      }
      node.pages.push(note);
    });
    return top;
  }

  function drawLevel(node, prefix) {
    var list = document.createElement("ul");
    Object.keys(node.folders).sort(collator.compare).forEach(function (name) {
      var path = prefix + name + "/";
      var item = document.createElement("li");
      var details = document.createElement("details");
      var summary = document.createElement("summary");
      summary.textContent = name;
      details.appendChild(summary);
      details.open = current.indexOf(path) === 0;
      details.appendChild(drawLevel(node.folders[name], path));
      item.appendChild(details);
      list.appendChild(item);
    });
    node.pages.slice().sort(function (a, b) { return collator.compare(a.t, b.t); }).forEach(function (note) {
      var item = document.createElement("li");
      var a = link(note);
      if (note.p === current) a.setAttribute("aria-current", "page");
      item.appendChild(a);
      list.appendChild(item);
    });
    return list;
  }

  var nav = document.getElementById("cr-nav");
  if (nav) nav.appendChild(drawLevel(buildTree(), ""));

  var input = document.getElementById("cr-search");
  var results = document.getElementById("cr-results");
  if (!input || !results) return;

  function score(note, words) {
    var title = note.t.toLowerCase();
    var headings = note.h.join(" ").toLowerCase();
    var tags = note.g.join(" ").toLowerCase();
    var total = 0;
    for (var i = 0; i < words.length; i++) {
      var word = words[i];
      var points = (title.indexOf(word) >= 0 ? 10 : 0) + (headings.indexOf(word) >= 0 ? 4 : 0) +
        (tags.indexOf(word) >= 0 ? 4 : 0) + (note.x.indexOf(word) >= 0 ? 1 : 0);
      if (points === 0) return 0;
      total += points;
    }
    return total;
  }

  function search() {
    while (results.firstChild) results.removeChild(results.firstChild);
    var words = input.value.toLowerCase().split(/\\s+/).filter(Boolean);
    if (words.length === 0) return;
    var hits = [];
    site.notes.forEach(function (note) {
      var points = score(note, words);
      if (points > 0) hits.push({ note: note, points: points });
    });
    hits.sort(function (a, b) { return b.points - a.points; });
    if (hits.length === 0) {
      var none = document.createElement("li");
      none.className = "snip";
      none.textContent = "No results";
      results.appendChild(none);
      return;
    }
    hits.slice(0, MAX_RESULTS).forEach(function (hit) {
      var item = document.createElement("li");
      item.appendChild(link(hit.note));
      var at = hit.note.x.indexOf(words[0]);
      if (at >= 0) {
        var snippet = document.createElement("div");
        snippet.className = "snip";
        snippet.textContent = (at > SNIPPET_BEFORE ? "…" : "") + hit.note.x.slice(Math.max(0, at - SNIPPET_BEFORE), at + SNIPPET_AFTER);
        item.appendChild(snippet);
      }
      results.appendChild(item);
    });
  }
  input.addEventListener("input", search);
})();
`;
