import type { AppearanceSettings } from "../settings/settingsSchema";
import type { SettingsStore } from "../settings/settingsStore";
import { deriveAccentColors } from "./colors";

/** A theme as drawn. */
export type ResolvedTheme = "light" | "dark";

/** The default accent: the stylesheet's own values apply to it. */
export const DEFAULT_ACCENT = "#f2a65a";

const DARK_QUERY = "(prefers-color-scheme: dark)";

type WindowLike = Pick<Window, "matchMedia"> & { document?: Document };

/** The theme to draw for a preference: itself, else the root's current one, else the system's (dark when unknown). */
export function resolveTheme(preference: string | undefined, win: WindowLike | undefined = globalThis.window): ResolvedTheme {
  if (preference === "light" || preference === "dark") return preference;
  if (preference === undefined && win?.document) {
    const current = win.document.documentElement.getAttribute("data-theme");
    if (current === "light" || current === "dark") return current;
  }
  if (!win || typeof win.matchMedia !== "function") return "dark";
  try {
    return win.matchMedia(DARK_QUERY).matches ? "dark" : "light";
  } catch {
    return "dark";
  }
}

const ACCENT_PROPERTIES = ["--cr-accent", "--cr-accent-text", "--cr-text-on-accent"];

/** Sets the accent properties derived for the theme, or removes them for the default or an unreadable accent. */
export function applyAccent(root: HTMLElement, accent: string | undefined, theme: ResolvedTheme): void {
  if (accent === undefined) return;
  const colors = accent.trim().toLowerCase() === DEFAULT_ACCENT ? null : deriveAccentColors(accent, theme);
  if (!colors) {
    for (const property of ACCENT_PROPERTIES) root.style.removeProperty(property);
    return;
  }
  root.style.setProperty("--cr-accent", colors.accent);
  root.style.setProperty("--cr-accent-text", colors.text);
  root.style.setProperty("--cr-text-on-accent", colors.onAccent);
}

/** Options of one application of the appearance. */
export interface ApplyAppearanceOptions {
  /** Called with the resolved theme on the first application and whenever it flips. */
  onResolvedChange?: (theme: ResolvedTheme) => void;
  win?: WindowLike;
}

const ATTRIBUTES: readonly [string, keyof AppearanceSettings][] = [
  ["data-density", "density"],
  ["data-code", "codeBlockStyle"],
  ["data-note-style", "noteStyle"],
  ["data-sidebar-style", "sidebarStyle"],
  ["data-reduced-motion", "reducedMotion"],
  ["data-editor-width", "editorWidth"],
];

const FONT_SIZE_RANGE = [10, 40] as const;
const LINE_HEIGHT_RANGE = [1, 3] as const;
const LINE_WIDTH_RANGE = [320, 1800] as const;
const DEFAULT_LINE_WIDTH = 720;
const WIDE_EDITOR = "min(1100px, 100%)";

const clamp = (value: number, [min, max]: readonly [number, number]) => Math.min(max, Math.max(min, value));

function editorWidthValue(appearance: Partial<AppearanceSettings>): string | null {
  if (appearance.editorWidth === "full") return "100%";
  if (appearance.editorWidth === "wide") return WIDE_EDITOR;
  if (appearance.editorWidth === "readable") {
    const width = typeof appearance.readableLineWidth === "number" && Number.isFinite(appearance.readableLineWidth) ? appearance.readableLineWidth : DEFAULT_LINE_WIDTH;
    return `${clamp(width, LINE_WIDTH_RANGE)}px`;
  }
  return null;
}

// At most one appearance binding is active in the page; a new one ends the last.
let activeCleanup: (() => void) | null = null;

/**
 * Writes the appearance to the root element's attributes and custom properties
 * and follows the system's scheme while the theme is "system". Answers the
 * cleanup, which stops following the system.
 */
export function applyAppearance(
  appearance: Partial<AppearanceSettings>,
  options: ApplyAppearanceOptions = {},
  root: HTMLElement | null = typeof document !== "undefined" ? document.documentElement : null,
): () => void {
  activeCleanup?.();
  activeCleanup = null;
  if (!root) return () => undefined;
  const win = options.win ?? (typeof window !== "undefined" ? window : undefined);
  for (const [attribute, key] of ATTRIBUTES) {
    const value = appearance[key];
    if (value !== undefined) root.setAttribute(attribute, String(value));
  }
  if (typeof appearance.fontSize === "number" && Number.isFinite(appearance.fontSize)) {
    root.style.setProperty("--cr-editor-font-size", `${clamp(appearance.fontSize, FONT_SIZE_RANGE)}px`);
  }
  if (typeof appearance.lineHeight === "number" && Number.isFinite(appearance.lineHeight)) {
    root.style.setProperty("--cr-editor-line-height", String(clamp(appearance.lineHeight, LINE_HEIGHT_RANGE)));
  }
  const width = editorWidthValue(appearance);
  if (width) root.style.setProperty("--cr-editor-width", width);

  let lastResolved: ResolvedTheme | null = null;
  const applyTheme = () => {
    const resolved = resolveTheme(appearance.theme ?? "system", win);
    root.setAttribute("data-theme", resolved);
    if (appearance.theme !== undefined) root.setAttribute("data-theme-pref", appearance.theme);
    applyAccent(root, appearance.accent, resolved);
    if (resolved !== lastResolved) {
      lastResolved = resolved;
      options.onResolvedChange?.(resolved);
    }
  };
  applyTheme();

  let query: MediaQueryList | null = null;
  if ((appearance.theme ?? "system") === "system" && win && typeof win.matchMedia === "function") {
    try {
      query = win.matchMedia(DARK_QUERY);
      query.addEventListener("change", applyTheme);
    } catch {
      query = null;
    }
  }
  const cleanup = () => {
    query?.removeEventListener("change", applyTheme);
    query = null;
    if (activeCleanup === cleanup) activeCleanup = null;
  };
  activeCleanup = cleanup;
  return cleanup;
}

/**
 * Keeps the document's appearance in step with a settings store: applies it
 * now and again from scratch whenever the `appearance` section changes,
 * calling `onTheme` with the resolved theme at every application and at every
 * flip of the system's scheme. Answers the release function.
 */
export function bindAppearance(settings: SettingsStore, onTheme?: (theme: ResolvedTheme) => void): () => void {
  let current = settings.get().appearance;
  let cleanup = applyAppearance(current, { onResolvedChange: onTheme });
  const unsubscribe = settings.subscribe((next) => {
    if (next.appearance === current) return;
    current = next.appearance;
    cleanup();
    cleanup = applyAppearance(current, { onResolvedChange: onTheme });
  });
  return () => {
    unsubscribe();
    cleanup();
  };
}

/** Marks the document with the platform kind and the layout family. */
export function setPlatformAttributes(
  { platform, mobile }: { platform: string; mobile: boolean },
  root: HTMLElement | null = typeof document !== "undefined" ? document.documentElement : null,
): void {
  if (!root) return;
  root.setAttribute("data-platform", platform);
  root.setAttribute("data-mobile", mobile ? "true" : "false");
}
