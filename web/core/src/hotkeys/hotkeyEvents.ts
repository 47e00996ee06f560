import type { PlatformInfo } from "@corvane/shared-types";
import { MODIFIER_ORDER, chordKey, formatHotkey, normalizeHotkey, normalizeKey, resolveModifiers, type Hotkey, type Modifier } from "./hotkey";

/** The parts of a key event that hotkeys read. */
export interface KeyLike {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

// Physical keys of the symbols a chord may name: with Shift held the key value
// is the shifted character (Shift+\ arrives as "|"), so such chords also match
// by the key's position.
const SYMBOL_CODES = new Map<string, string>([
  ["\\", "Backslash"],
  ["/", "Slash"],
  [",", "Comma"],
  [".", "Period"],
  [";", "Semicolon"],
  ["'", "Quote"],
  ["[", "BracketLeft"],
  ["]", "BracketRight"],
  ["-", "Minus"],
  ["=", "Equal"],
  ["`", "Backquote"],
]);

/** The event's key, normalised; WebKitGTK reports Shift+Tab as "Unidentified" with the code "Tab". */
export function eventKey(event: KeyLike): string {
  if (event.key === "Unidentified" && event.code === "Tab") return "tab";
  return normalizeKey(event.key);
}

/** Whether a key press is exactly this chord on the platform. */
export function hotkeyMatchesEvent(event: KeyLike, hotkey: Hotkey, platform: Pick<PlatformInfo, "modKey">): boolean {
  const mods = resolveModifiers(hotkey.mods, platform);
  if (mods.ctrl !== event.ctrlKey || mods.meta !== event.metaKey || mods.alt !== event.altKey || mods.shift !== event.shiftKey) return false;
  const key = normalizeKey(hotkey.key);
  if (eventKey(event) === key) return true;
  const code = SYMBOL_CODES.get(key);
  return code !== undefined && event.code === code;
}

const NOT_RECORDED = new Set(["control", "shift", "alt", "meta", "altgraph", "os", "super", "hyper", "dead", "unidentified", ""]);

/** The chord a key press makes, for recording a hotkey; null for a lone modifier or an unknown key. */
export function hotkeyFromEvent(event: KeyLike, platform: Pick<PlatformInfo, "modKey">): Hotkey | null {
  const key = eventKey(event);
  if (NOT_RECORDED.has(key)) return null;
  const mods = new Set<Modifier>();
  const macLike = platform.modKey === "Meta";
  if (event.ctrlKey) mods.add(macLike ? "Ctrl" : "Mod");
  if (event.metaKey) mods.add(macLike ? "Mod" : "Meta");
  if (event.altKey) mods.add("Alt");
  if (event.shiftKey) mods.add("Shift");
  return { mods: MODIFIER_ORDER.filter((mod) => mods.has(mod)), key };
}

/** A chord used by more than one command. */
export interface HotkeyConflict {
  hotkey: Hotkey;
  ids: string[];
}

/** Every chord bound to more than one command, sorted by its display text. */
export function findHotkeyConflicts(map: ReadonlyMap<string, readonly Hotkey[]>, platform: Pick<PlatformInfo, "modKey">): HotkeyConflict[] {
  const byChord = new Map<string, { hotkey: Hotkey; ids: Set<string> }>();
  for (const [id, hotkeys] of map) {
    for (const hotkey of hotkeys) {
      const chord = chordKey(hotkey, platform);
      const entry = byChord.get(chord) ?? { hotkey: normalizeHotkey(hotkey), ids: new Set<string>() };
      entry.ids.add(id);
      byChord.set(chord, entry);
    }
  }
  return [...byChord.values()]
    .filter((entry) => entry.ids.size > 1)
    .map((entry) => ({ hotkey: entry.hotkey, ids: [...entry.ids].sort() }))
    .sort((a, b) => formatHotkey(a.hotkey).localeCompare(formatHotkey(b.hotkey)));
}

/** The other commands bound to the same chord as `hotkey`. */
export function hotkeyConflictsFor(
  hotkey: Hotkey,
  map: ReadonlyMap<string, readonly Hotkey[]>,
  platform: Pick<PlatformInfo, "modKey">,
  exceptId?: string,
): string[] {
  const chord = chordKey(hotkey, platform);
  const ids: string[] = [];
  for (const [id, hotkeys] of map) {
    if (id !== exceptId && hotkeys.some((other) => chordKey(other, platform) === chord)) ids.push(id);
  }
  return ids.sort();
}
