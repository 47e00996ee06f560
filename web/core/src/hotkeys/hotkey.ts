import type { PlatformInfo } from "@corvane/shared-types";

/** A modifier of a hotkey; "Mod" is the platform's command modifier. */
export type Modifier = "Mod" | "Ctrl" | "Meta" | "Alt" | "Shift";

/** The canonical order of modifiers in a hotkey. */
export const MODIFIER_ORDER: readonly Modifier[] = ["Mod", "Ctrl", "Meta", "Alt", "Shift"];

/** A key chord: modifiers in canonical order and a normalised key. */
export interface Hotkey {
  readonly mods: readonly Modifier[];
  readonly key: string;
}

const MODIFIER_WORDS = new Map<string, Modifier>([
  ["mod", "Mod"],
  ["ctrl", "Ctrl"],
  ["control", "Ctrl"],
  ["meta", "Meta"],
  ["cmd", "Meta"],
  ["command", "Meta"],
  ["win", "Meta"],
  ["super", "Meta"],
  ["alt", "Alt"],
  ["option", "Alt"],
  ["opt", "Alt"],
  ["shift", "Shift"],
]);

const KEY_ALIASES = new Map<string, string>([
  ["esc", "escape"],
  ["return", "enter"],
  ["del", "delete"],
  ["ins", "insert"],
  ["space", " "],
  ["spacebar", " "],
  ["up", "arrowup"],
  ["down", "arrowdown"],
  ["left", "arrowleft"],
  ["right", "arrowright"],
  ["pgup", "pageup"],
  ["pgdn", "pagedown"],
  ["plus", "+"],
  ["comma", ","],
  ["period", "."],
  ["slash", "/"],
  ["backslash", "\\"],
  ["minus", "-"],
  ["equals", "="],
  ["backtick", "`"],
]);

const NAMED_KEYS = new Map<string, string>([
  ["enter", "Enter"],
  ["tab", "Tab"],
  ["escape", "Escape"],
  ["backspace", "Backspace"],
  ["delete", "Delete"],
  ["insert", "Insert"],
  ["home", "Home"],
  ["end", "End"],
  ["pageup", "PageUp"],
  ["pagedown", "PageDown"],
  ["arrowup", "ArrowUp"],
  ["arrowdown", "ArrowDown"],
  ["arrowleft", "ArrowLeft"],
  ["arrowright", "ArrowRight"],
  ["capslock", "CapsLock"],
  ["contextmenu", "ContextMenu"],
  [" ", "Space"],
]);

const FUNCTION_KEY = /^f([1-9]|1[0-9]|2[0-4])$/;

/** A key name in its normalised form: lower case, aliases replaced; a single space stays a space. */
export function normalizeKey(key: string): string {
  if (key === " ") return key;
  const lower = key.toLowerCase();
  return KEY_ALIASES.get(lower) ?? lower;
}

/** Whether a normalised key can end a hotkey. */
export function isValidKey(key: string): boolean {
  return [...key].length === 1 || NAMED_KEYS.has(key) || FUNCTION_KEY.test(key);
}

function canonicalMods(mods: Iterable<Modifier>): Modifier[] {
  const set = new Set(mods);
  return MODIFIER_ORDER.filter((mod) => set.has(mod));
}

/** The modifiers in canonical order without duplicates and the key normalised. */
export function normalizeHotkey(hotkey: Hotkey): Hotkey {
  return { mods: canonicalMods(hotkey.mods), key: normalizeKey(hotkey.key) };
}

function segmentsOf(text: string): string[] {
  if (text === "+") return ["+"];
  if (text.endsWith("++")) return [...text.slice(0, -2).split("+"), "+"];
  return text.split("+");
}

/** Parses hotkey text such as "Mod+Shift+P"; fails with a message naming the text. */
export function parseHotkey(text: string): Hotkey {
  // A lone blank is the space key, which trimming would lose.
  if (text === " ") return { mods: [], key: " " };
  const trimmed = text.trim();
  if (trimmed === "") throw new Error("Empty hotkey");
  const segments = segmentsOf(trimmed).map((segment) => segment.trim());
  if (segments.some((segment) => segment === "")) throw new Error(`Invalid hotkey "${trimmed}": empty segment`);
  const mods: Modifier[] = [];
  const last = segments.length - 1;
  for (let index = 0; index < last; index += 1) {
    const mod = MODIFIER_WORDS.get(segments[index].toLowerCase());
    if (!mod) throw new Error(`Invalid hotkey "${trimmed}": "${segments[index]}" must be the last segment`);
    mods.push(mod);
  }
  if (segments[last].length > 1 && MODIFIER_WORDS.has(segments[last].toLowerCase())) {
    throw new Error(`Invalid hotkey "${trimmed}": a modifier alone is not a hotkey`);
  }
  const key = normalizeKey(segments[last]);
  if (!isValidKey(key)) throw new Error(`Invalid hotkey "${trimmed}": unknown key "${segments[last]}"`);
  return { mods: canonicalMods(mods), key };
}

/** `parseHotkey` answering null instead of failing. */
export function tryParseHotkey(text: string): Hotkey | null {
  try {
    return parseHotkey(text);
  } catch {
    return null;
  }
}

/** The display text: canonical modifiers, then the key's display name, joined by "+". */
export function formatHotkey(hotkey: Hotkey): string {
  const { mods, key } = normalizeHotkey(hotkey);
  const named = NAMED_KEYS.get(key);
  const shown = named ?? (FUNCTION_KEY.test(key) || [...key].length === 1 ? key.toUpperCase() : key);
  return [...mods, shown].join("+");
}

/** The physical modifier flags of a hotkey's modifiers on a platform. */
export interface ModifierState {
  ctrl: boolean;
  meta: boolean;
  alt: boolean;
  shift: boolean;
}

/** Resolves "Mod" to Meta or Ctrl by the platform's command modifier. */
export function resolveModifiers(mods: readonly Modifier[], platform: Pick<PlatformInfo, "modKey">): ModifierState {
  const state = { ctrl: false, meta: false, alt: false, shift: false };
  for (const mod of mods) {
    if (mod === "Mod") {
      if (platform.modKey === "Meta") state.meta = true;
      else state.ctrl = true;
    } else if (mod === "Ctrl") state.ctrl = true;
    else if (mod === "Meta") state.meta = true;
    else if (mod === "Alt") state.alt = true;
    else state.shift = true;
  }
  return state;
}

/** Text naming the physical chord once "Mod" is resolved, e.g. "CS|p". */
export function chordKey(hotkey: Hotkey, platform: Pick<PlatformInfo, "modKey">): string {
  const state = resolveModifiers(hotkey.mods, platform);
  return `${state.ctrl ? "C" : ""}${state.meta ? "M" : ""}${state.alt ? "A" : ""}${state.shift ? "S" : ""}|${normalizeKey(hotkey.key)}`;
}

function isModifierName(value: unknown): value is Modifier {
  return typeof value === "string" && (MODIFIER_ORDER as readonly string[]).includes(value);
}

/** Reads one command's stored hotkey list; invalid entries are dropped, a non-list is empty. */
export function parseHotkeyList(value: unknown): Hotkey[] {
  if (!Array.isArray(value)) return [];
  const list: Hotkey[] = [];
  for (const item of value) {
    if (typeof item === "string") {
      const parsed = tryParseHotkey(item);
      if (parsed) list.push(parsed);
      continue;
    }
    if (typeof item !== "object" || item === null || Array.isArray(item)) continue;
    const record = item as { mods?: unknown; key?: unknown };
    const mods = Object.prototype.hasOwnProperty.call(record, "mods") ? record.mods : undefined;
    const key = Object.prototype.hasOwnProperty.call(record, "key") ? record.key : undefined;
    if (!Array.isArray(mods) || !mods.every(isModifierName) || typeof key !== "string") continue;
    const normalized = normalizeKey(key);
    if (!isValidKey(normalized)) continue;
    list.push({ mods: canonicalMods(mods), key: normalized });
  }
  return list;
}
