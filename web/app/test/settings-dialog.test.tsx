// @vitest-environment jsdom
import { createAppPlatform, uiStore, type QueuedConfirm } from "@corvane/core";
import { detectPlatform } from "@corvane/shared-types";
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { SessionProvider } from "../src/session/SessionProvider";
import { openSession, type Session } from "../src/session/session";
import { SettingsModal, eagerPage, registerSettingsPage } from "../src/settings";
import { formatArchiveSize, itemCount } from "../src/settings/archiveNames";
import { ImportReportView } from "../src/settings/pages/ImportReportView";
import { settingsPageFor } from "../src/settings/settingsPages";
import { memoryConfig, memoryHost, memoryVault } from "../../core/test/support/memoryHost";
import { key, render, type Mounted } from "../../ui/test/render";

let view: Mounted | null = null;
let session: Session | null = null;
const unregister: (() => void)[] = [];
afterEach(async () => {
  act(() => uiStore.closeSettings());
  view?.unmount();
  view = null;
  for (const undo of unregister.splice(0)) undo();
  await session?.dispose().catch(() => undefined);
  session = null;
  document.body.innerHTML = "";
});

const notices = { show: vi.fn() };
const flush = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

async function mount(files: Record<string, string> = { "Welcome.md": "# Welcome\n" }): Promise<Session> {
  const vault = memoryVault("a", files);
  const platform = createAppPlatform({ host: memoryHost([vault]).host, info: detectPlatform(), config: memoryConfig().store, window: null });
  session = await openSession(await platform.openVault("a"), platform, { notices });
  view = render(
    <SessionProvider session={session}>
      <SettingsModal />
    </SessionProvider>,
  );
  return session;
}

async function openAt(section: string | null): Promise<void> {
  act(() => uiStore.openSettings(section));
  await flush();
}

const tabs = () => [...document.querySelectorAll<HTMLElement>("[role=tab]")];
const selectedTab = () => document.querySelector("[role=tab][aria-selected=true]")?.textContent ?? null;
const panel = () => document.getElementById("st-panel");
const byLabel = <T extends HTMLElement>(label: string) => document.querySelector<T>(`[aria-label="${label}"]`)!;

function typeInto(input: HTMLInputElement, text: string): void {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    input.focus();
    setter.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

function click(element: Element): void {
  act(() => {
    (element as HTMLElement).click();
  });
}

function answerConfirm(answer: boolean): QueuedConfirm {
  const dialog = uiStore.getState().dialogs.at(-1) as QueuedConfirm;
  act(() => dialog.resolve(answer));
  return dialog;
}

describe("the settings dialog", () => {
  it("lists 14 pages without sync, opens at General for an unlisted page with no tab selected, and wraps with the arrow keys", async () => {
    unregister.push(registerSettingsPage("updates", eagerPage(() => <p>Updates page</p>)));
    if (!settingsPageFor("reminders")) unregister.push(registerSettingsPage("reminders", eagerPage(() => <p>Reminders page</p>)));
    unregister.push(registerSettingsPage("sync", eagerPage(() => <p>Sync page</p>, async () => false)));
    await mount();
    await openAt("sync");
    expect(tabs().map((tab) => tab.textContent)).toEqual([
      "General",
      "Editor",
      "Files and links",
      "Appearance",
      "Hotkeys",
      "Core modules",
      "Daily notes",
      "Templates",
      "Reminders",
      "Community plugins",
      "Updates",
      "Backup and restore",
      "Import and export",
      "About",
    ]);
    expect(selectedTab()).toBeNull();
    expect(panel()!.getAttribute("data-section")).toBe("general");
    expect(panel()!.textContent).toContain("Rebuild index");

    click(document.getElementById("st-tab-general")!);
    expect(selectedTab()).toBe("General");
    document.getElementById("st-tab-general")!.focus();
    key("ArrowUp");
    expect(selectedTab()).toBe("About");
    await flush();
    key("ArrowDown", {}, document.getElementById("st-tab-about"));
    expect(selectedTab()).toBe("General");
    expect(tabs().filter((tab) => tab.tabIndex === 0).map((tab) => tab.id)).toEqual(["st-tab-general"]);
  });

  it("opens on the mobile layout at the list, shows one page with a way back", async () => {
    await mount();
    act(() => uiStore.setMobileLayout(true));
    await openAt(null);
    expect(panel()).toBeNull();
    click(document.getElementById("st-tab-templates")!);
    expect(document.querySelector(".cr-modal__title")!.textContent).toBe("Templates");
    click(byLabel("Back to settings"));
    expect(panel()).toBeNull();
    act(() => uiStore.setMobileLayout(false));
  });
});

describe("the settings values", () => {
  it("takes hex colours typed into the accent field, refuses unreadable ones and resets to the default", async () => {
    const { settings } = await mount();
    await openAt("appearance");
    const hex = byLabel<HTMLInputElement>("Accent colour hex value");
    const reset = [...document.querySelectorAll("button")].find((button) => button.textContent === "Reset")!;
    expect(reset.disabled).toBe(true);

    typeInto(hex, "5FB6F0");
    key("Enter", {}, hex);
    expect(settings.get().appearance.accent).toBe("#5fb6f0");
    expect(hex.value).toBe("#5fb6f0");
    expect(reset.disabled).toBe(false);

    typeInto(hex, "12345");
    key("Enter", {}, hex);
    expect(hex.getAttribute("aria-invalid")).toBe("true");
    expect(settings.get().appearance.accent).toBe("#5fb6f0");
    typeInto(hex, "fa0");
    expect(hex.getAttribute("aria-invalid")).toBeNull();
    key("Enter", {}, hex);
    expect(settings.get().appearance.accent).toBe("#ffaa00");

    click(reset);
    expect(settings.get().appearance.accent).toBe("#f2a65a");
    // A swatch chosen by the arrow keys applies at once.
    const group = document.querySelector('[role=radiogroup][aria-label="Accent colour presets"]')!;
    key("ArrowRight", {}, group);
    expect(settings.get().appearance.accent).toBe("#f0716a");
  });

  it("asks before allowing custom CSS, and a cancel leaves it off", async () => {
    const { settings } = await mount();
    await openAt("appearance");
    const allow = [...document.querySelectorAll<HTMLElement>("[role=group]")].find((row) => row.textContent?.startsWith("Allow custom CSS"))!;
    const customSwitch = allow.querySelector<HTMLElement>("[role=switch]")!;
    click(customSwitch);
    expect(answerConfirm(false).opts.title).toBe("Allow custom CSS?");
    await flush();
    expect(settings.get().appearance.customCssEnabled).toBe(false);
    expect(customSwitch.getAttribute("aria-checked")).toBe("false");
    click(customSwitch);
    answerConfirm(true);
    await flush();
    expect(settings.get().appearance.customCssEnabled).toBe(true);
    click(customSwitch);
    expect(settings.get().appearance.customCssEnabled).toBe(false);
  });

  it("refuses hidden, escaping and duplicate folders and normalises the rest", async () => {
    const { vault } = await mount();
    await openAt("files");
    const attachment = [...document.querySelectorAll("select")].find((select) => select.textContent?.includes("In a subfolder"))!;
    act(() => {
      attachment.value = "folder";
      attachment.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await flush();
    const field = byLabel<HTMLInputElement>("Attachment folder");
    const commit = (text: string) => {
      typeInto(field, text);
      key("Enter", {}, field);
    };
    const shownError = () => field.closest(".st-folder-field")!.querySelector("[role=alert]")?.textContent ?? null;
    for (const [typed, message] of [
      [".x", "Folders that start with a dot are hidden from Corvane."],
      [".corvane", "Folders that start with a dot are hidden from Corvane."],
      ["a/../..", "Path escapes the vault"],
      ["", "Enter a folder name."],
      ["x".repeat(10_000), "That folder path is too long."],
    ]) {
      commit(typed!);
      expect(shownError()).toBe(message);
    }
    expect(vault.config.attachmentFolder).not.toBe(".x");
    commit("a\\b");
    await flush();
    expect(shownError()).toBeNull();
    expect(vault.config.attachmentFolder).toBe("a/b");

    const exclude = byLabel<HTMLInputElement>("Folder to exclude");
    typeInto(exclude, "Archive");
    key("Enter", {}, exclude);
    // The list is read back from the stored settings, which a loaded machine may take a while to write.
    await vi.waitFor(async () => {
      await flush();
      expect(vault.config.excludedFolders).toEqual(["Archive"]);
    });
    await flush();
    typeInto(exclude, "Archive");
    key("Enter", {}, exclude);
    await flush();
    expect(document.querySelector(".st-excluded [role=alert]")?.textContent).toBe("That folder is already excluded.");
    expect(vault.config.excludedFolders).toEqual(["Archive"]);
  });

  it("offers a stored snapshot interval outside the choices as one more", async () => {
    const { vault } = await mount();
    await vault.updateConfig({ snapshotIntervalMs: 120000 });
    await openAt("files");
    const select = [...document.querySelectorAll("select")].find((each) => each.textContent?.includes("1 hour"))!;
    expect([...select.options].map((option) => option.textContent)).toEqual(["1 minute", "5 minutes", "15 minutes", "1 hour", "2 minutes"]);
    expect(select.value).toBe("120000");
  });
});

describe("the data pages' texts", () => {
  it("sizes and counts", () => {
    expect([1023, 1536, 2 * 1024 * 1024].map(formatArchiveSize)).toEqual(["1023 B", "1.5 KB", "2.0 MB"]);
    expect([1, 2].map(itemCount)).toEqual(["1 item", "2 items"]);
  });

  it("an import report lists the first 12 of 20 warnings, as text", () => {
    const warnings = Array.from({ length: 20 }, (_, index) => `<b>warning ${index}</b>`);
    view = render(
      <ImportReportView
        report={{
          startedAt: 0,
          finishedAt: 1,
          source: "x",
          destination: "",
          copied: 3,
          skippedExisting: 1,
          skippedIgnored: 0,
          renamed: [],
          warnings,
          errors: [{ path: "a.md", message: "bad" }],
          notes: 2,
          attachments: 1,
          canvases: 0,
          unresolvedLinks: 0,
        }}
      />,
    );
    expect(document.querySelector(".st-report__lead")!.textContent).toBe('Imported 2 notes, 1 attachments and 0 canvases into "the vault root".');
    expect(document.querySelectorAll('[aria-label="Warnings"] li')).toHaveLength(12);
    expect(document.querySelector("b")).toBeNull();
    expect(document.querySelector('[aria-label="Errors"] li')!.textContent).toBe("a.md: bad");
  });
});
