/** Whether the platform or user-agent text names an Apple system. */
export function isApplePlatform(platform?: string): boolean {
  const text = platform ?? (typeof navigator === "undefined" ? "" : `${navigator.platform} ${navigator.userAgent}`);
  return /Mac|iPhone|iPad/.test(text);
}

const APPLE_KEYS: Readonly<Record<string, string>> = {
  Mod: "⌘", Meta: "⌘", Ctrl: "⌃", Alt: "⌥", Shift: "⇧", Enter: "↵", Backspace: "⌫", Delete: "⌦", Escape: "Esc",
};
const OTHER_KEYS: Readonly<Record<string, string>> = { Mod: "Ctrl", Meta: "Win", Escape: "Esc", Delete: "Del" };
const ARROWS: Readonly<Record<string, string>> = { ArrowUp: "↑", ArrowDown: "↓", ArrowLeft: "←", ArrowRight: "→" };

/** Splits a shortcut text at "+"; a "+" at the start or right after a separator is itself a key. */
export function splitShortcut(text: string): string[] {
  const keys: string[] = [];
  let current = "";
  for (const char of text) {
    if (char === "+" && current !== "") {
      keys.push(current);
      current = "";
    } else {
      current += char;
    }
  }
  if (current !== "") keys.push(current);
  return keys;
}

/**
 * The keys of a shortcut text such as "Mod+Shift+P" as shown to the user:
 * ⌘ ⇧ P on Apple systems, Ctrl Shift P elsewhere.
 */
export function formatShortcutKeys(text: string, platform?: string): string[] {
  const names = isApplePlatform(platform) ? APPLE_KEYS : OTHER_KEYS;
  return splitShortcut(text).map((key) => {
    if (Object.prototype.hasOwnProperty.call(names, key)) return names[key]!;
    if (Object.prototype.hasOwnProperty.call(ARROWS, key)) return ARROWS[key]!;
    return [...key].length === 1 ? key.toUpperCase() : key;
  });
}
