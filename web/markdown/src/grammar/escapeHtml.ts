const HTML_ESCAPES: Record<string, string> = {
  "&": "&amp;",
  "<": "&lt;",
  ">": "&gt;",
  '"': "&quot;",
  "'": "&#39;",
};

const HTML_SPECIAL = /[&<>"']/g;
// A separate non-global pattern for the quick check: a global one keeps its
// position between calls.
const HAS_HTML_SPECIAL = /[&<>"']/;

/** Escapes text for HTML element content and quoted attribute values. */
export function escapeHtml(text: string): string {
  const value = typeof text === "string" ? text : String(text ?? "");
  return HAS_HTML_SPECIAL.test(value) ? value.replace(HTML_SPECIAL, (character) => HTML_ESCAPES[character]) : value;
}
