// Math rendering with KaTeX, cached per formula because notes repeat formulas
// and the live preview renders the same ones again on every change.

import katex from "katex";
import { escapeText } from "./escape";

// Bounded by the number of formulas and by their total length: a vault's
// worth of formulas fits, a note of endless distinct ones starts it afresh.
const MATH_CACHE_LIMIT = 5000;
const MATH_CACHE_TEXT_LIMIT = 500_000;
const cache = new Map<string, string>();
let cachedText = 0;

/** The HTML of a formula; errors show inline, untrusted commands are refused. Never raises. */
export function renderMath(tex: string, display: boolean): string {
  const formula = typeof tex === "string" ? tex : "";
  const key = `${display ? "D" : "I"}${formula}`;
  const cached = cache.get(key);
  if (cached !== undefined) return cached;
  let html: string;
  // KaTeX reports a bad formula by raising an error it then catches and shows
  // inline; recording a stack for each would cost more than rendering it.
  const stackLimit = Error.stackTraceLimit;
  if (typeof stackLimit === "number") Error.stackTraceLimit = 0;
  try {
    html = katex.renderToString(formula, {
      displayMode: display,
      output: "html",
      throwOnError: false,
      trust: false,
      strict: "ignore",
      maxSize: 20,
      maxExpand: 500,
    });
  } catch {
    html = `<span class="cr-math-error">${escapeText(formula)}</span>`;
  } finally {
    if (typeof stackLimit === "number") Error.stackTraceLimit = stackLimit;
  }
  if (cache.size >= MATH_CACHE_LIMIT || cachedText + key.length > MATH_CACHE_TEXT_LIMIT) {
    cache.clear();
    cachedText = 0;
  }
  cache.set(key, html);
  cachedText += key.length;
  return html;
}
