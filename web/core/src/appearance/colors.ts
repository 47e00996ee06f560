/** A colour with channels 0..255 and alpha 0..1. */
export interface Rgba {
  r: number;
  g: number;
  b: number;
  a: number;
}

const HEX = /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/;
const FUNCTIONAL = /^rgba?\((.*)\)$/;

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

/** Reads "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", "rgb(…)" or "rgba(…)"; null when unreadable. */
export function parseColor(text: string): Rgba | null {
  const value = text.trim().toLowerCase();
  const hex = HEX.exec(value);
  if (hex) {
    let digits = hex[1];
    if (digits.length <= 4) digits = [...digits].map((digit) => digit + digit).join("");
    const channel = (index: number) => parseInt(digits.slice(index * 2, index * 2 + 2), 16);
    return { r: channel(0), g: channel(1), b: channel(2), a: digits.length === 8 ? channel(3) / 255 : 1 };
  }
  const functional = FUNCTIONAL.exec(value);
  if (!functional) return null;
  const [channelsText, alphaText] = splitAlpha(functional[1]);
  const channels = channelsText.split(/[\s,]+/).filter((part) => part !== "").map(Number);
  if (channels.length !== 3 || channels.some((channel) => !Number.isFinite(channel))) return null;
  let alpha = 1;
  if (alphaText !== undefined) {
    const trimmed = alphaText.trim();
    const parsed = trimmed.endsWith("%") ? Number(trimmed.slice(0, -1)) / 100 : Number(trimmed);
    if (trimmed === "" || !Number.isFinite(parsed)) return null;
    alpha = parsed;
  }
  return { r: clamp(channels[0], 0, 255), g: clamp(channels[1], 0, 255), b: clamp(channels[2], 0, 255), a: clamp(alpha, 0, 1) };
}

/** Separates the three channels from an optional alpha given after "/" or a fourth comma-separated value. */
function splitAlpha(inner: string): [string, string | undefined] {
  const slash = inner.indexOf("/");
  if (slash >= 0) return [inner.slice(0, slash), inner.slice(slash + 1)];
  const parts = inner.split(",");
  if (parts.length === 4) return [parts.slice(0, 3).join(","), parts[3]];
  return [inner, undefined];
}

const hexByte = (value: number) => Math.round(clamp(value, 0, 255)).toString(16).padStart(2, "0");

function toHex(color: Rgba): string {
  return `#${hexByte(color.r)}${hexByte(color.g)}${hexByte(color.b)}`;
}

/** The "#rrggbb" form in lower case, or null when unreadable. */
export function normalizeColor(text: string): string | null {
  const color = parseColor(text);
  return color ? toHex(color) : null;
}

function luminance(color: Rgba): number {
  const linear = (channel: number) => {
    const c = channel / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * linear(color.r) + 0.7152 * linear(color.g) + 0.0722 * linear(color.b);
}

function composite(top: Rgba, bottom: Rgba): Rgba {
  if (top.a >= 1) return top;
  const mix = (a: number, b: number) => a * top.a + b * (1 - top.a);
  return { r: mix(top.r, bottom.r), g: mix(top.g, bottom.g), b: mix(top.b, bottom.b), a: 1 };
}

/** The WCAG 2 contrast ratio of two colours; NaN when either is unreadable. */
export function contrastRatio(first: string | Rgba, second: string | Rgba): number {
  let a = typeof first === "string" ? parseColor(first) : first;
  let b = typeof second === "string" ? parseColor(second) : second;
  if (!a || !b) return Number.NaN;
  a = composite(a, b);
  b = composite(b, a);
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

/** The default minimum contrast for text. */
export const MIN_TEXT_CONTRAST = 4.5;
const MIX_STEP = 0.02;

/** The colour, mixed with white ("lighten") or black ("darken") until it reaches the minimum contrast with every background. */
export function ensureContrast(
  text: string,
  backgrounds: readonly string[],
  direction: "lighten" | "darken",
  minimum = MIN_TEXT_CONTRAST,
): string {
  const color = parseColor(text);
  if (!color) return text;
  const readable = backgrounds.map(parseColor).filter((bg): bg is Rgba => bg !== null);
  const passes = (candidate: Rgba) => readable.every((bg) => contrastRatio(candidate, bg) >= minimum);
  const opaque = { ...color, a: 1 };
  if (passes(opaque)) return toHex(opaque);
  const target = direction === "lighten" ? 255 : 0;
  for (let step = 1; step <= 1 / MIX_STEP + 1e-9; step += 1) {
    const weight = Math.min(1, step * MIX_STEP);
    const mix = (channel: number) => target * weight + channel * (1 - weight);
    const candidate = { r: mix(opaque.r), g: mix(opaque.g), b: mix(opaque.b), a: 1 };
    if (passes(candidate)) return toHex(candidate);
  }
  return direction === "lighten" ? "#ffffff" : "#000000";
}

/** The first candidate readable on the colour, else the most readable of the candidates, black and white. */
export function pickTextOnAccent(text: string, candidates: readonly string[] = ["#1b1208", "#ffffff"]): string {
  const color = parseColor(text);
  if (!color) return candidates[0] ?? "#000000";
  for (const candidate of candidates) if (contrastRatio(candidate, color) >= MIN_TEXT_CONTRAST) return candidate;
  let best = candidates[0] ?? "#000000";
  let bestRatio = 0;
  for (const candidate of [...candidates, "#000000", "#ffffff"]) {
    const ratio = contrastRatio(candidate, color);
    if (ratio > bestRatio) {
      best = candidate;
      bestRatio = ratio;
    }
  }
  return best;
}

/** The surface colours of each theme, page background first. */
export const SURFACE_COLORS: Readonly<Record<"dark" | "light", readonly string[]>> = {
  dark: ["#121214", "#1a1a1d", "#0e0e10", "#222226", "#2a2a30"],
  light: ["#fbfaf8", "#ffffff", "#f3f1ed", "#efece6", "#e7e3db"],
};

/** How much accent tints a surface (selected rows, hovered items). */
const TINT_WEIGHT = 0.16;

/** The accent, a text colour of it readable on every surface of the theme, and the text colour on the accent. */
export interface AccentColors {
  accent: string;
  text: string;
  onAccent: string;
}

/** Derives readable accent colours for a theme; null for an unreadable accent. */
export function deriveAccentColors(accent: string, theme: "dark" | "light"): AccentColors | null {
  const normalized = normalizeColor(accent);
  if (!normalized) return null;
  const color = parseColor(normalized) as Rgba;
  const surfaces = SURFACE_COLORS[theme];
  const tinted = surfaces.slice(0, 4).map((surface) => {
    const bg = parseColor(surface) as Rgba;
    const mix = (a: number, b: number) => (a * TINT_WEIGHT + b * (1 - TINT_WEIGHT)).toFixed(1);
    return `rgb(${mix(color.r, bg.r)}, ${mix(color.g, bg.g)}, ${mix(color.b, bg.b)})`;
  });
  const text = ensureContrast(normalized, [...surfaces, ...tinted], theme === "dark" ? "lighten" : "darken");
  const onAccent = pickTextOnAccent(normalized, theme === "dark" ? ["#1b1208", "#ffffff"] : ["#ffffff", "#1b1208"]);
  return { accent: normalized, text, onAccent };
}
