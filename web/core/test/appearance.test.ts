// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  SURFACE_COLORS,
  applyAppearance,
  bindAppearance,
  contrastRatio,
  createSettingsStore,
  deriveAccentColors,
  normalizeColor,
  parseColor,
  pickTextOnAccent,
  setPlatformAttributes,
} from "../src/index";

/** A window whose system scheme the test flips. */
function fakeSystem(dark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  };
  return {
    win: { matchMedia: () => query } as unknown as Window,
    listeners,
    flip(next: boolean) {
      dark = next;
      for (const listener of [...listeners]) listener();
    },
  };
}

const root = () => document.documentElement;

afterEach(() => {
  root().removeAttribute("style");
  for (const name of root().getAttributeNames()) root().removeAttribute(name);
});

describe("colours", () => {
  it.each([
    ["#ABC", "#aabbcc"],
    [" #12345678 ", "#123456"],
    ["rgb(255, 0, 10)", "#ff000a"],
    ["rgba(300 -5 0.4 / 50%)", "#ff0000"],
    ["rgba(1, 2, 3, 0.5)", "#010203"],
    ["red", null],
    ["rgb(1, 2)", null],
  ])("normalizeColor(%j) = %j", (text, expected) => {
    expect(normalizeColor(text)).toBe(expected);
  });

  it("reads alpha and measures WCAG contrast", () => {
    expect(parseColor("#0008")).toEqual({ r: 0, g: 0, b: 0, a: 136 / 255 });
    expect(contrastRatio("#000000", "#ffffff")).toBeCloseTo(21, 5);
    expect(contrastRatio("#777777", "#777777")).toBe(1);
    expect(contrastRatio("nope", "#fff")).toBeNaN();
    expect(pickTextOnAccent("#f2a65a")).toBe("#1b1208");
    expect(pickTextOnAccent("#1a1a80")).toBe("#ffffff");
  });

  it("a preset accent on dark stays itself and reads on every dark surface", () => {
    const colors = deriveAccentColors("#5FB6F0", "dark");
    expect(colors?.accent).toBe("#5fb6f0");
    expect(colors?.onAccent).toBe("#1b1208");
    for (const surface of SURFACE_COLORS.dark) expect(contrastRatio(colors!.text, surface)).toBeGreaterThanOrEqual(4.5);
    const light = deriveAccentColors("#5fb6f0", "light");
    for (const surface of SURFACE_COLORS.light) expect(contrastRatio(light!.text, surface)).toBeGreaterThanOrEqual(4.5);
    expect(deriveAccentColors("blue-ish", "dark")).toBeNull();
  });
});

describe("applying the appearance", () => {
  it("writes attributes and properties; the default accent removes the accent properties", () => {
    const system = fakeSystem(false);
    applyAppearance(
      { theme: "system", accent: "#5fb6f0", fontSize: 50, lineHeight: 1.5, editorWidth: "readable", readableLineWidth: 100, density: "compact" },
      { win: system.win },
    );
    expect(root().getAttribute("data-theme")).toBe("light");
    expect(root().getAttribute("data-theme-pref")).toBe("system");
    expect(root().getAttribute("data-density")).toBe("compact");
    expect(root().getAttribute("data-editor-width")).toBe("readable");
    expect(root().style.getPropertyValue("--cr-editor-font-size")).toBe("40px");
    expect(root().style.getPropertyValue("--cr-editor-line-height")).toBe("1.5");
    expect(root().style.getPropertyValue("--cr-editor-width")).toBe("320px");
    expect(root().style.getPropertyValue("--cr-accent")).toBe("#5fb6f0");
    applyAppearance({ theme: "dark", accent: " #F2A65A " }, { win: system.win });
    expect(root().getAttribute("data-theme")).toBe("dark");
    expect(root().style.getPropertyValue("--cr-accent")).toBe("");
    expect(root().style.getPropertyValue("--cr-text-on-accent")).toBe("");
    expect(system.listeners.size).toBe(0);
  });

  it("bindAppearance reports the theme at every application and follows the system while on system", () => {
    const system = fakeSystem(true);
    const store = createSettingsStore();
    const themes: string[] = [];
    const onTheme = (theme: string) => themes.push(theme);
    vi.stubGlobal("matchMedia", system.win.matchMedia);
    const release = bindAppearance(store, onTheme);
    expect(themes).toEqual(["dark"]);
    system.flip(false);
    expect(themes).toEqual(["dark", "light"]);
    expect(root().getAttribute("data-theme")).toBe("light");
    store.update({ appearance: { accent: "#123456" } });
    expect(themes).toEqual(["dark", "light", "light"]);
    store.update({ editor: { tabSize: 2 } });
    expect(themes).toHaveLength(3);
    store.update({ appearance: { theme: "dark" } });
    expect(themes).toEqual(["dark", "light", "light", "dark"]);
    expect(system.listeners.size).toBe(0);
    release();
    store.update({ appearance: { theme: "light" } });
    expect(themes).toHaveLength(4);
    vi.unstubAllGlobals();
  });

  it("clamps the line height, widens the editor, and resolves dark where media queries are missing", () => {
    applyAppearance({ theme: "system", lineHeight: 0.5, editorWidth: "wide" }, { win: {} as Window });
    expect(root().style.getPropertyValue("--cr-editor-line-height")).toBe("1");
    expect(root().style.getPropertyValue("--cr-editor-width")).toBe("min(1100px, 100%)");
    expect(root().getAttribute("data-theme")).toBe("dark");
  });

  it.each([
    ["#1a1020", "dark", SURFACE_COLORS.dark],
    ["#f4f0c8", "light", SURFACE_COLORS.light],
  ] as const)("moves the unreadable accent %s toward readable text on %s", (accent, theme, surfaces) => {
    const colors = deriveAccentColors(accent, theme)!;
    expect(colors.accent).toBe(accent);
    expect(colors.text).not.toBe(accent);
    for (const surface of surfaces) expect(contrastRatio(colors.text, surface)).toBeGreaterThanOrEqual(4.5);
    const lighter = (hex: string) => contrastRatio(hex, "#000000");
    if (theme === "dark") expect(lighter(colors.text)).toBeGreaterThan(lighter(accent));
    else expect(lighter(colors.text)).toBeLessThan(lighter(accent));
  });

  it("marks the platform", () => {
    setPlatformAttributes({ platform: "windows", mobile: false });
    expect(root().getAttribute("data-platform")).toBe("windows");
    expect(root().getAttribute("data-mobile")).toBe("false");
  });
});
