// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { isAndroidShell, moveAppToBack, onAndroidBack } from "../src/index";

const ANDROID_UA = "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/130 Mobile Safari/537.36";

function androidShell() {
  vi.stubGlobal("navigator", { userAgent: ANDROID_UA, platform: "Linux armv8l", maxTouchPoints: 5 });
  const presses = new Set<(event: { canGoBack: boolean }) => void>();
  let release!: () => void;
  const ready = new Promise<void>((resolve) => (release = resolve));
  const app = {
    onBackButton: vi.fn(async (handler: (event: { canGoBack: boolean }) => void) => {
      await ready;
      presses.add(handler);
      return () => presses.delete(handler);
    }),
  };
  vi.stubGlobal("__CORVANE__", { invoke: async () => null, listen: async () => () => {}, convertFileSrc: String, app });
  const moveToBack = vi.fn();
  vi.stubGlobal("CorvaneAndroid", { moveToBack });
  return {
    press: (canGoBack: boolean) => [...presses].forEach((h) => h({ canGoBack })),
    release,
    presses,
    moveToBack,
  };
}

afterEach(() => vi.unstubAllGlobals());

describe("Android bridge", () => {
  it("reports back presses until unsubscribed", async () => {
    const shell = androidShell();
    expect(isAndroidShell()).toBe(true);
    const seen: boolean[] = [];
    const off = onAndroidBack((canGoBack) => seen.push(canGoBack));
    shell.release();
    await vi.waitFor(() => expect(shell.presses.size).toBe(1));
    shell.press(true);
    shell.press(false);
    off();
    shell.press(true);
    expect(seen).toEqual([true, false]);
    expect(shell.presses.size).toBe(0);
  });

  it("an unsubscribe before the subscription is in place ends it once it is", async () => {
    const shell = androidShell();
    const handler = vi.fn();
    onAndroidBack(handler)();
    shell.release();
    await new Promise((r) => setTimeout(r, 0));
    shell.press(true);
    expect(handler).not.toHaveBeenCalled();
    expect(shell.presses.size).toBe(0);
  });

  it("sends the app back only inside the Android shell", () => {
    const shell = androidShell();
    moveAppToBack();
    expect(shell.moveToBack).toHaveBeenCalledTimes(1);
    vi.stubGlobal("navigator", { userAgent: "Mozilla/5.0 (X11; Linux x86_64)", platform: "Linux", maxTouchPoints: 0 });
    moveAppToBack();
    expect(isAndroidShell()).toBe(false);
    expect(shell.moveToBack).toHaveBeenCalledTimes(1);
    const handler = vi.fn();
    onAndroidBack(handler)();
    expect(handler).not.toHaveBeenCalled();
  });
});
