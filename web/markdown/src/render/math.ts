// Math rendering with KaTeX, cached per formula because notes repeat formulas
// and the live preview renders the same ones again on every change.

import katex from "katex";
import { escapeText } from "./escape";

const MATH_CACHE_LIMIT = 500;
const cache = new Map<string, string>();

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
  if (cache.size >= MATH_CACHE_LIMIT) cache.clear();
  cache.set(key, html);
  return html;
}
