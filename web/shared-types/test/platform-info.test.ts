// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  type VaultError,
  closeWindow,
  defaultIpcBridge,
  detectPlatform,
  isDesktopShell,
  isWindowMaximized,
  onWindowMaximizedChange,
  openExternal,
  toggleMaximizeWindow,
  type IpcBridge,
} from "../src/index";

const UA = {
  windows: "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/130 Safari/537.36",
  linux: "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15",
  mac: "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 Version/17.5 Safari/605.1.15",
  android: "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/130 Mobile Safari/537.36",
  iphone: "Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 Mobile/15E148",
};

function shellGlobal(overrides: Record<string, unknown> = {}) {
  const calls: string[] = [];
  const shell = {
    invoke: vi.fn(async () => null),
    listen: vi.fn(async () => () => {}),
    convertFileSrc: (p: string) => `asset://localhost/${encodeURIComponent(p)}`,
    close: async () => void calls.push("close"),
    minimize: async () => void calls.push("minimize"),
    toggleMaximize: async () => void calls.push("toggleMaximize"),
    isMaximized: async () => false,
    ...overrides,
  };
  vi.stubGlobal("__CORVANE__", shell);
  return { shell, calls };
}

function browserOf(userAgent: string, platform: string, maxTouchPoints = 0) {
  vi.stubGlobal("navigator", { userAgent, platform, maxTouchPoints });
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("detectPlatform", () => {
  it.each([
    ["Windows browser", UA.windows, "Win32", 0, false, { kind: "web", isMobile: false, inShell: false, modKey: "Ctrl" }],
    ["Linux desktop shell", UA.linux, "Linux x86_64", 0, true, { kind: "windows", isMobile: false, inShell: true, modKey: "Ctrl" }],
    ["Windows shell", UA.windows, "Win32", 0, true, { kind: "windows", isMobile: false, inShell: true, modKey: "Ctrl" }],
    ["Mac browser", UA.mac, "MacIntel", 0, false, { kind: "web", isMobile: false, inShell: false, modKey: "Meta" }],
    ["Mac shell", UA.mac, "MacIntel", 0, true, { kind: "other", isMobile: false, inShell: true, modKey: "Meta" }],
    ["iPad as a Mac with touch", UA.mac, "MacIntel", 5, false, { kind: "web", isMobile: true, inShell: false, modKey: "Meta" }],
    ["iPhone", UA.iphone, "iPhone", 5, false, { kind: "web", isMobile: true, inShell: false, modKey: "Meta" }],
    ["Android browser", UA.android, "Linux armv8l", 5, false, { kind: "android", isMobile: true, inShell: false, modKey: "Ctrl" }],
    ["Android shell", UA.android, "Linux armv8l", 5, true, { kind: "android", isMobile: true, inShell: true, modKey: "Ctrl" }],
    ["no browser texts", "", "", 0, false, { kind: "web", isMobile: false, inShell: false, modKey: "Ctrl" }],
  ])("%s", (_name, userAgent, platform, touch, inShell, expected) => {
    browserOf(userAgent, platform, touch);
    if (inShell) shellGlobal();
    expect(detectPlatform()).toEqual(expected);
    expect(isDesktopShell()).toBe(expected.inShell && !expected.isMobile);
  });

  it("only a bridge with invoke counts as the shell", () => {
    browserOf(UA.linux, "Linux x86_64");
    vi.stubGlobal("__CORVANE__", { note: "not a bridge" });
    expect(detectPlatform().inShell).toBe(false);
  });
});

describe("openExternal", () => {
  it("inside the shell asks the native command, converting refusals", async () => {
    browserOf(UA.linux, "Linux x86_64");
    const calls: unknown[] = [];
    const bridge: IpcBridge = {
      invoke: async <T>(command: string, args?: unknown) => {
        calls.push([command, args]);
        if ((args as { url: string }).url.includes("refuse")) throw { code: "IO", message: "No handler" };
        return null as T;
      },
      listen: async () => () => {},
      convertFileSrc: (p) => p,
    };
    shellGlobal();
    await openExternal("https://Example.com/Page", bridge);
    expect(calls).toEqual([["open_external", { url: "https://Example.com/Page" }]]);
    await expect(openExternal("https://example.com/refuse", bridge)).rejects.toMatchObject({ code: "IO", message: "No handler" });
    await expect(openExternal("javascript:alert(1)", bridge)).rejects.toMatchObject({
      message: "Only https and mailto links can be opened",
    });
    expect(calls).toHaveLength(2);
  });

  it("in a browser opens a tab cut from this page and reports a blocked one", async () => {
    browserOf(UA.windows, "Win32");
    const written: string[] = [];
    const tab = { opener: {} as unknown, document: { write: (html: string) => written.push(html), close: () => {} }, location: { replace: vi.fn() } };
    const open = vi.spyOn(window, "open").mockReturnValueOnce(tab as unknown as Window);
    await openExternal("https://example.com/a?b=1&c=\"2\"");
    expect(open).toHaveBeenCalledWith("about:blank", "_blank");
    expect(tab.opener).toBeNull();
    expect(written[0]).toContain('<meta name="referrer" content="no-referrer">');
    expect(written[0]).toContain("url=https://example.com/a?b=1&#38;c=&#34;2&#34;");

    open.mockReturnValueOnce(null);
    const blocked = (await openExternal("https://example.com").catch((e: unknown) => e)) as VaultError;
    expect([blocked.code, blocked.message]).toEqual([
      "PERMISSION",
      "The browser blocked the new tab. Allow pop-ups for this site and try again.",
    ]);
    open.mockReturnValueOnce(null);
    await openExternal("mailto:someone@example.com");
    expect(open).toHaveBeenLastCalledWith("mailto:someone@example.com", "_blank", "noopener,noreferrer");
  });
});

describe("window controls", () => {
  it("act on the shell's window and do nothing in a browser", async () => {
    browserOf(UA.linux, "Linux x86_64");
    expect(await isWindowMaximized()).toBe(false);
    await closeWindow();
    const { calls } = shellGlobal({ isMaximized: async () => true });
    await toggleMaximizeWindow();
    await closeWindow();
    expect(calls).toEqual(["toggleMaximize", "close"]);
    expect(await isWindowMaximized()).toBe(true);
  });

  it("report a maximised change only when it changes", async () => {
    browserOf(UA.linux, "Linux x86_64");
    let maximized = false;
    shellGlobal({ isMaximized: async () => maximized });
    const seen: boolean[] = [];
    const off = onWindowMaximizedChange((value) => seen.push(value));
    const resize = async () => {
      window.dispatchEvent(new Event("resize"));
      await vi.waitFor(() => Promise.resolve());
      for (let i = 0; i < 5; i++) await Promise.resolve();
    };
    await resize();
    await resize();
    maximized = true;
    await resize();
    await resize();
    off();
    maximized = false;
    await resize();
    expect(seen).toEqual([false, true]);
  });

  it("the default bridge refuses clearly outside the shell", async () => {
    await expect(defaultIpcBridge.invoke("config_read")).rejects.toMatchObject({ code: "UNSUPPORTED" });
  });
});
