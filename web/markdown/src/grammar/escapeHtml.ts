const HTML_ESCAPES: Record<string, string> = {
  "&": "&amp;",
  "<": "&lt;",
  ">": "&gt;",
  '"': "&quot;",
  "'": "&#39;",
};

const HTML_SPECIAL = /[&<>"']/g;

/** Escapes text for HTML element content and quoted attribute values. */
export function escapeHtml(text: string): string {
  const value = typeof text === "string" ? text : String(text ?? "");
  return HTML_SPECIAL.test(value) ? value.replace(HTML_SPECIAL, (character) => HTML_ESCAPES[character]) : value;
}
