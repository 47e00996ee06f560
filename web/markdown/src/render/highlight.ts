// Syntax highlighting of fenced code with highlight.js, limited to a fixed set
// of languages so the page does not carry every grammar the library knows.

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

/** The languages fenced code is highlighted in (their library aliases work too). */
export const HIGHLIGHT_LANGUAGES: readonly string[] = [
  "bash", "c", "cpp", "csharp", "css", "diff", "go", "java", "javascript", "json", "markdown",
  "python", "rust", "sql", "typescript", "xml", "yaml",
];

const languages = { bash, c, cpp, csharp, css, diff, go, java, javascript, json, markdown, python, rust, sql, typescript, xml, yaml };
for (const [name, language] of Object.entries(languages)) hljs.registerLanguage(name, language);

/** Highlighted HTML of the code, or undefined for an empty or unknown language or a failure. */
export function highlightCode(code: string, language: string): string | undefined {
  if (typeof code !== "string" || typeof language !== "string" || language === "") return undefined;
  if (!hljs.getLanguage(language)) return undefined;
  try {
    return hljs.highlight(code, { language, ignoreIllegals: true }).value;
  } catch {
    return undefined;
  }
}
