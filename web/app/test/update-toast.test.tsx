// @vitest-environment jsdom
import { patchUpdateState, resetUpdateState, setUpdateClient, type UpdateClient, type UpdateRelease } from "@corvane/core";
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mountUpdateUi, mountUpdater } from "../src/updates";

const release: UpdateRelease = {
  version: "0.3.0",
  notes: "Line one\n<script>window.hacked = true</script>\u202Eright to left",
  pubDate: null,
  payload: { kind: "windows", url: "https://127.0.0.1/p", signature: "s" },
};

let unmount: (() => void) | null = null;

beforeEach(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  act(() => resetUpdateState());
});
afterEach(() => {
  act(() => unmount?.());
  unmount = null;
  delete (globalThis as Record<string, unknown>).__CORVANE__;
});

const host = () => document.querySelector<HTMLElement>("[data-corvane-updates] .cr-toast-host");
const buttons = () => [...(host()?.querySelectorAll("button") ?? [])].map((button) => button.textContent);
const texts = () => [...(host()?.querySelectorAll(".cr-update-toast__title, .cr-update-toast__detail") ?? [])].map((node) => node.textContent);

describe("update toast", () => {
  it("draws nothing while idle, then the offer with its notes as text", () => {
    act(() => {
      unmount = mountUpdateUi();
    });
    expect(host()).toBeNull();
    act(() => patchUpdateState({ phase: "available", update: release }));
    expect(texts()).toEqual(["Corvane 0.3.0 is ready"]);
    expect(buttons()).toEqual(["What's new", "Update now", "Later"]);
    const whatsNew = host()!.querySelector("button")!;
    expect(whatsNew.getAttribute("aria-expanded")).toBe("false");
    act(() => whatsNew.click());
    expect(whatsNew.getAttribute("aria-expanded")).toBe("true");
    const notes = host()!.querySelector(".cr-update-toast__notes")!;
    expect(notes.textContent).toBe(release.notes);
    expect(notes.querySelector("script")).toBeNull();
    expect((window as { hacked?: boolean }).hacked).toBeUndefined();
  });

  it.each([
    [{ platform: "windows" as const, progress: null }, ["Downloading Corvane 0.3.0", "Starting…"], null],
    [{ platform: "windows" as const, progress: { downloaded: 42, total: 100 } }, ["Downloading Corvane 0.3.0", "42%"], "42"],
    [{ platform: "windows" as const, progress: { downloaded: 150, total: 100 } }, ["Downloading Corvane 0.3.0", "Installing. Corvane restarts when it is done."], "100"],
    [{ platform: "android" as const, progress: { downloaded: 9, total: 9 } }, ["Downloading Corvane 0.3.0", "Checking the download…"], "100"],
  ])("follows the download %#", (state, expected, value) => {
    act(() => {
      unmount = mountUpdateUi();
    });
    act(() => patchUpdateState({ phase: "downloading", update: release, ...state }));
    expect(texts()).toEqual(expected);
    expect(buttons()).toEqual([]);
    const bar = host()!.querySelector("progress")!;
    expect(bar.getAttribute("aria-label")).toBe("Download progress");
    expect(bar.getAttribute("value")).toBe(value);
  });

  it.each([
    ["windows" as const, ["What's new", "Try again", "Later"]],
    ["android" as const, ["What's new", "Try again", "Download from the website", "Later"]],
  ])("offers a retry after a failure on %s", (platform, expected) => {
    act(() => {
      unmount = mountUpdateUi();
    });
    act(() => patchUpdateState({ phase: "error", update: release, platform, host: "corvane.example", error: "Couldn't save the download: full" }));
    expect(texts()).toEqual(["The update didn't finish", "Couldn't save the download: full"]);
    expect(buttons()).toEqual(expected);
  });

  it("asks the first-run question and stays when saving the answer fails", async () => {
    const setAuto = vi.fn(async () => Promise.reject({ code: "LOCAL", message: "read-only" }));
    setUpdateClient({ setAuto } as unknown as UpdateClient);
    act(() => {
      unmount = mountUpdateUi();
    });
    act(() => patchUpdateState({ prompt: true }));
    expect(host()!.querySelector("[role=dialog]")!.getAttribute("aria-labelledby")).toBe("co-update-prompt-title");
    expect(buttons()).toEqual(["Yes", "No", ""]);
    await act(async () => host()!.querySelector("button")!.click());
    expect(setAuto).toHaveBeenCalledWith(true);
    expect(host()!.querySelector("[role=dialog]")).not.toBeNull();
    act(() => host()!.querySelector<HTMLButtonElement>("button[aria-label='Ask me later']")!.click());
    expect(host()).toBeNull();
  });
});

describe("mountUpdater", () => {
  it("disposed before the updater started, stops it and mounts nothing", async () => {
    let answer!: (value: unknown) => void;
    (globalThis as Record<string, unknown>).__CORVANE__ = {
      invoke: () => new Promise((resolve) => (answer = resolve)),
      listen: async () => () => undefined,
      convertFileSrc: (path: string) => path,
    };
    const clearInterval = vi.spyOn(globalThis, "clearInterval");
    setUpdateClient(undefined as unknown as UpdateClient);
    const dispose = mountUpdater();
    dispose();
    await act(async () => {
      answer({ supported: true, platform: "windows", currentVersion: "0.2.0", auto: null, lastCheckMs: null, host: "h", found: null });
      await new Promise((done) => setTimeout(done, 0));
    });
    expect(document.querySelector("[data-corvane-updates]")).toBeNull();
    expect(clearInterval).toHaveBeenCalled();
    clearInterval.mockRestore();
  });
});
