import { MemoryVaultFs, VaultError, detectPlatform } from "@corvane/shared-types";
import { describe, expect, it, vi } from "vitest";
import { APP_SETTINGS_FILE, createAppPlatform, readVaultJson, writeVaultJson } from "../src/index";
import { memoryConfig, memoryHost, memoryVault } from "./support/memoryHost";

describe("vault JSON files", () => {
  it("reads absent and damaged files as nothing and keeps a damaged file aside before replacing it", async () => {
    const fs = new MemoryVaultFs({ [APP_SETTINGS_FILE]: "{ not json", ".corvane/workspace.json": '{"a": 1}' });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    expect(await readVaultJson(fs, ".corvane/missing.json")).toBeUndefined();
    expect(await readVaultJson(fs, ".corvane/workspace.json")).toEqual({ a: 1 });
    expect(await readVaultJson(fs, APP_SETTINGS_FILE)).toBeUndefined();

    await writeVaultJson(fs, APP_SETTINGS_FILE, { editor: { tabSize: 2 } }, undefined, () => 1234);
    expect(await fs.readText(APP_SETTINGS_FILE)).toBe('{\n  "editor": {\n    "tabSize": 2\n  }\n}');
    expect(await fs.readText(".corvane/app-settings.corrupt-1234.json")).toBe("{ not json");
    // Only the first write after the damaged read moves anything.
    await writeVaultJson(fs, APP_SETTINGS_FILE, {}, undefined, () => 5678);
    expect(await fs.stat(".corvane/app-settings.corrupt-5678.json")).toBeNull();
    warn.mockRestore();
  });

  it("skips the write when the damaged file cannot be moved aside", async () => {
    const fs = new MemoryVaultFs({ ".corvane/explorer.json": "[[[" });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await readVaultJson(fs, ".corvane/explorer.json");
    fs.rename = async () => {
      throw new VaultError("IO", "disk full");
    };
    const onError = vi.fn();
    await writeVaultJson(fs, ".corvane/explorer.json", { expanded: [] }, onError);
    expect(onError).toHaveBeenCalledWith(expect.objectContaining({ message: "disk full" }));
    expect(await fs.readText(".corvane/explorer.json")).toBe("[[[");
    warn.mockRestore();
  });

  it("passes write failures to onError and never rejects", async () => {
    const fs = new MemoryVaultFs();
    fs.writeText = async () => {
      throw new Error("read-only");
    };
    const onError = vi.fn();
    await expect(writeVaultJson(fs, ".corvane/workspace.json", {}, onError)).resolves.toBeUndefined();
    await expect(writeVaultJson(fs, ".corvane/workspace.json", {})).resolves.toBeUndefined();
    expect(onError).toHaveBeenCalledTimes(1);
  });
});

describe("AppPlatform", () => {
  const info = detectPlatform();

  it("remembers the last vault in onboarding, keeping the other fields; null is stored", async () => {
    const config = memoryConfig({ onboarding: { seenTour: true, lastVaultId: "v1" } });
    const platform = createAppPlatform({ host: memoryHost([]).host, info, config: config.store });
    expect(await platform.lastVaultId()).toBe("v1");
    await platform.rememberLastVault(null);
    expect(config.sections.get("onboarding")).toEqual({ seenTour: true, lastVaultId: null });
    expect(await platform.lastVaultId()).toBeNull();
    config.sections.set("onboarding", { lastVaultId: 7 });
    expect(await platform.lastVaultId()).toBeNull();
    config.sections.set("onboarding", "broken");
    await platform.rememberLastVault("v2");
    expect(config.sections.get("onboarding")).toEqual({ lastVaultId: "v2" });
  });

  it("passes vault operations to the host; the demo is offered outside the desktop shell", async () => {
    const { host, open } = memoryHost([memoryVault("a")]);
    const platform = createAppPlatform({ host, info: { ...info, inShell: false }, config: memoryConfig().store });
    expect(platform.demoAvailable).toBe(true);
    expect(platform.window).toBeNull();
    expect((await platform.listVaults()).map((ref) => ref.id)).toEqual(["a"]);
    const opened = await platform.openVault("a");
    expect(open.get("a")).toBe(1);
    await platform.releaseVault(opened);
    expect(open.has("a")).toBe(false);
    const shell = createAppPlatform({ host, info: { kind: "windows", isMobile: false, inShell: true, modKey: "Ctrl" }, config: memoryConfig().store, window: null });
    expect(shell.demoAvailable).toBe(false);
    expect(shell.vaultsAreBrowserLocal).toBe(false);
  });
});
