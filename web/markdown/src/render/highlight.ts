// Syntax highlighting of fenced code with highlight.js, limited to a fixed set
// of languages so the page does not carry every grammar the library knows.

import type { Emitter } from "highlight.js";
import hljs from "highlight.js/lib/core";
import bash from "highlight.js/lib/languages/bash";
import c from "highlight.js/lib/languages/c";
import cpp from "highlight.js/lib/languages/cpp";
import csharp from "highlight.js/lib/languages/csharp";
import css from "highlight.js/lib/languages/css";
import diff from "highlight.js/lib/languages/diff";
import go from "highlight.js/lib/languages/go";
import java from "highlight.js/lib/languages/java";
import javascript from "highlight.js/lib/languages/javascript";
import json from "highlight.js/lib/languages/json";
import markdown from "highlight.js/lib/languages/markdown";
import python from "highlight.js/lib/languages/python";
import rust from "highlight.js/lib/languages/rust";
import sql from "highlight.js/lib/languages/sql";
import typescript from "highlight.js/lib/languages/typescript";
import xml from "highlight.js/lib/languages/xml";
import yaml from "highlight.js/lib/languages/yaml";
import { memoizeText } from "./memo";

/** The languages fenced code is highlighted in (their library aliases work too). */
export const HIGHLIGHT_LANGUAGES: readonly string[] = [
  "bash", "c", "cpp", "csharp", "css", "diff", "go", "java", "javascript", "json", "markdown",
  "python", "rust", "sql", "typescript", "xml", "yaml",
];

// The library's default output builds a tree of every token and then walks it
// into HTML; this writes the same HTML as the tokens arrive.
const HTML_ESCAPES: Readonly<Record<string, string>> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#x27;" };
const HTML_SPECIAL = /[&<>"']/;
const HTML_SPECIALS = /[&<>"']/g;

function escapeCodeText(text: string): string {
  return HTML_SPECIAL.test(text) ? text.replace(HTML_SPECIALS, (character) => HTML_ESCAPES[character]) : text;
}

// A scope as class names: "title.function" gives "hljs-title function_", an
// embedded language "language:css" gives "language-css".
function scopeClassOf(scope: string, prefix: string): string {
  if (scope.startsWith("language:")) return scope.replace("language:", "language-");
  const [first, ...rest] = scope.split(".");
  return [`${prefix}${first}`, ...rest.map((piece, index) => `${piece}${"_".repeat(index + 1)}`)].join(" ");
}

// Grammars use a few dozen scopes; their class names are worked out once.
const scopeClasses = new Map<string, Map<string, string>>();

function scopeClass(scope: string, prefix: string): string {
  let classes = scopeClasses.get(prefix);
  if (!classes) scopeClasses.set(prefix, (classes = new Map()));
  let names = classes.get(scope);
  if (names === undefined) classes.set(scope, (names = scopeClassOf(scope, prefix)));
  return names;
}

class HtmlEmitter implements Emitter {
  private html = "";
  // Open scopes, innermost last; an empty scope writes no element.
  private readonly open: string[] = [];
  private readonly prefix: string;

  constructor(options: { classPrefix?: string }) {
    this.prefix = options.classPrefix ?? "hljs-";
  }

  addText(text: string): void {
    if (text !== "") this.html += escapeCodeText(text);
  }

  openNode(scope: string): void {
    this.open.push(scope);
    if (scope) this.html += `<span class="${scopeClass(scope, this.prefix)}">`;
  }

  closeNode(): void {
    const scope = this.open.pop();
    if (scope) this.html += "</span>";
  }

  startScope(scope: string): void {
    this.openNode(scope);
  }

  endScope(): void {
    this.closeNode();
  }

  __addSublanguage(emitter: Emitter, name: string): void {
    const inner = (emitter as HtmlEmitter).toHTML();
    this.html += name ? `<span class="${scopeClass(`language:${name}`, this.prefix)}">${inner}</span>` : inner;
  }

  finalize(): void {
    while (this.open.length > 0) this.closeNode();
  }

  /** The HTML so far, with every scope still open closed. */
  toHTML(): string {
    let html = this.html;
    for (const scope of this.open) if (scope) html += "</span>";
    return html;
  }
}

// A private instance, so that nothing else registers languages or options on it.
const engine = hljs.newInstance();
engine.configure({ __emitter: HtmlEmitter });
const languages = { bash, c, cpp, csharp, css, diff, go, java, javascript, json, markdown, python, rust, sql, typescript, xml, yaml };
for (const [name, language] of Object.entries(languages)) engine.registerLanguage(name, language);

// Every name and alias, lower-cased as the library looks them up. The library is
// not asked with the note's own text: its lookup by property turns that string
// into a forwarding one in place, and optimised code joins such a string to
// others as two bytes a character, so every page with highlighted code would be
// built and kept at twice its size.
const knownLanguages = new Set<string>();
for (const name of engine.listLanguages()) {
  knownLanguages.add(name);
  for (const alias of engine.getLanguage(name)?.aliases ?? []) knownLanguages.add(alias.toLowerCase());
}

// Highlighting is the dearest step of rendering a note with code, and the
// reading view and live preview render the whole note again on every change,
// its code blocks mostly unchanged. Keyed by the language and the code, split
// by a line break, which a registered language name never holds.
const highlighted = memoizeText(
  (key: string): string | undefined => {
    const split = key.indexOf("\n");
    const language = key.slice(0, split);
    try {
      return engine.highlight(key.slice(split + 1), { language, ignoreIllegals: true }).value;
    } catch {
      return undefined;
    }
  },
  { entries: 5000, keyLength: 8192, totalKeyLength: 2_000_000 },
);

/** Highlighted HTML of the code, or undefined for an empty or unknown language or a failure. */
export function highlightCode(code: string, language: string): string | undefined {
  if (typeof code !== "string" || typeof language !== "string" || language === "") return undefined;
  if (!knownLanguages.has(language.toLowerCase())) return undefined;
  return highlighted(`${language}\n${code}`);
}
