/** A colour as red, green, blue (0–255) and alpha (0–1). */
export interface Rgba {
  readonly r: number;
  readonly g: number;
  readonly b: number;
  readonly a: number;
}

const HEX = /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
const FUNCTIONAL = /^rgba?\(\s*([^)]*)\)$/i;

function channel(text: string): number | null {
  const value = Number(text);
  return Number.isFinite(value) && text.trim() !== "" ? Math.min(255, Math.max(0, value)) : null;
}

function alphaOf(text: string): number | null {
  const percent = text.endsWith("%");
  const value = Number(percent ? text.slice(0, -1) : text);
  if (!Number.isFinite(value) || text.trim() === "") return null;
  return Math.min(1, Math.max(0, percent ? value / 100 : value));
}

/** Reads "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", rgb() and rgba() (commas or blanks); null for anything else. */
export function parseColor(text: string): Rgba | null {
  const value = text.trim();
  const hex = HEX.exec(value);
  if (hex) {
    let digits = hex[1];
    if (digits.length <= 4) digits = [...digits].map((digit) => digit + digit).join("");
    const number = (at: number) => parseInt(digits.slice(at, at + 2), 16);
    return { r: number(0), g: number(2), b: number(4), a: digits.length === 8 ? number(6) / 255 : 1 };
  }
  const functional = FUNCTIONAL.exec(value);
  if (!functional) return null;
  const parts = functional[1].split(/[\s,/]+/).filter((part) => part !== "");
  if (parts.length !== 3 && parts.length !== 4) return null;
  const [r, g, b] = parts.slice(0, 3).map(channel);
  const a = parts.length === 4 ? alphaOf(parts[3]) : 1;
  if (r === null || g === null || b === null || a === null) return null;
  return { r, g, b, a };
}

function round3(value: number): number {
  return Math.round(value * 1000) / 1000;
}

/** Writes a colour as rgb(), or rgba() with its alpha rounded to three decimals when below 1. */
export function formatColor(color: Rgba): string {
  const r = Math.round(color.r);
  const g = Math.round(color.g);
  const b = Math.round(color.b);
  return color.a < 1 ? `rgba(${r}, ${g}, ${b}, ${round3(color.a)})` : `rgb(${r}, ${g}, ${b})`;
}

/** The colour `amount` of the way from `from` to `to`; a colour that cannot be read comes back unchanged. */
export function mixColors(from: string, to: string, amount: number): string {
  const a = parseColor(from);
  const b = parseColor(to);
  if (!a || !b) return from;
  const t = Math.min(1, Math.max(0, amount));
  return formatColor({ r: a.r + (b.r - a.r) * t, g: a.g + (b.g - a.g) * t, b: a.b + (b.b - a.b) * t, a: a.a + (b.a - a.a) * t });
}

/** The colour with its alpha multiplied by `opacity`; a colour that cannot be read comes back unchanged. */
export function fadeColor(color: string, opacity: number): string {
  const parsed = parseColor(color);
  return parsed ? formatColor({ ...parsed, a: parsed.a * Math.min(1, Math.max(0, opacity)) }) : color;
}

/** Whether a colour is fully transparent. */
export function isTransparent(color: string): boolean {
  const value = color.trim().toLowerCase();
  if (value === "transparent") return true;
  const parsed = parseColor(value);
  return parsed !== null && parsed.a === 0;
}
