/**
 * Whether a key press is Tab. WebKitGTK reports Shift+Tab with the key
 * "Unidentified" and the code "Tab", so the code counts too: otherwise
 * Shift+Tab would slip past every focus trap and menu.
 */
export function isTabKey(event: { key: string; code?: string }): boolean {
  return event.key === "Tab" || event.code === "Tab";
}

/** Whether a printable character was typed without Ctrl, Meta or Alt (type-ahead input). */
export function isTypeAheadKey(event: { key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean }): boolean {
  return event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey;
}
