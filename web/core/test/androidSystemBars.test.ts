// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { bindAndroidSystemBars } from "../src/index";

const frame = () => new Promise((done) => requestAnimationFrame(() => done(undefined)));

afterEach(() => {
  delete (globalThis as { CorvaneAndroid?: unknown }).CorvaneAndroid;
  document.body.removeAttribute("style");
  document.documentElement.removeAttribute("data-theme");
});

describe("Android system bars", () => {
  it("follow the theme and the page background, calling only on a change", async () => {
    const setSystemBars = vi.fn();
    (globalThis as { CorvaneAndroid?: unknown }).CorvaneAndroid = { setSystemBars };
    document.documentElement.setAttribute("data-theme", "dark");
    document.body.style.backgroundColor = "rgb(18, 18, 20)";
    const release = bindAndroidSystemBars();
    await frame();
    expect(setSystemBars).toHaveBeenLastCalledWith(true, "#121214");
    document.documentElement.setAttribute("data-theme", "light");
    document.body.style.backgroundColor = "transparent";
    await frame();
    await frame();
    expect(setSystemBars).toHaveBeenLastCalledWith(false, "#faf9f7");
    const calls = setSystemBars.mock.calls.length;
    document.documentElement.setAttribute("class", "x");
    await frame();
    await frame();
    expect(setSystemBars).toHaveBeenCalledTimes(calls);
    release();
  });

  it("does nothing without the Android host", () => {
    expect(() => bindAndroidSystemBars()()).not.toThrow();
  });
});
