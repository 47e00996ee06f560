// @vitest-environment jsdom
import { createAppPlatform, type OpenedVault, type VaultRef } from "@corvane/core";
import { VaultError, detectPlatform } from "@corvane/shared-types";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { VaultPicker, type VaultPickerApp } from "../src/start/VaultPicker";
import { memoryConfig, memoryHost } from "../../core/test/support/memoryHost";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
});

function render(app: VaultPickerApp, currentId: string | null = null) {
  const container = document.body.appendChild(document.createElement("div"));
  root = createRoot(container);
  act(() => root!.render(<VaultPicker app={app} currentId={currentId} />));
  return container;
}

const ref = (patch: Partial<VaultRef>): VaultRef => ({ id: "v1", name: "Notes", kind: "folder", lastOpened: Date.now() - 5 * 60_000, available: true, ...patch });

function pickerApp(vaults: VaultRef[], createVault: (name: string) => Promise<OpenedVault | null>) {
  const { host } = memoryHost([]);
  host.createVault = createVault;
  const platform = createAppPlatform({ host, info: detectPlatform(), config: memoryConfig().store, window: null });
  const shown: string[] = [];
  const app: VaultPickerApp = {
    platform,
    vaults,
    openOpened: vi.fn(async () => true),
    openVaultById: vi.fn(async () => true),
    removeVault: vi.fn(async () => undefined),
    notices: { show: (message) => void shown.push(message) },
  };
  return { app, shown };
}

const button = (container: HTMLElement, text: string) =>
  [...container.querySelectorAll("button")].find((element) => element.textContent?.includes(text)) as HTMLButtonElement;

describe("vault picker", () => {
  it("shows names and locations as text, marks missing folders and the open vault", () => {
    const { app } = pickerApp(
      [
        ref({ id: "v1", name: '<img src=x onerror="alert(1)">', location: "/home/<b>me</b>/Notes" }),
        ref({ id: "v2", name: "Gone", location: "/gone", available: false }),
        ref({ id: "v3", name: "Demo", kind: "demo" }),
      ],
      async () => null,
    );
    const container = render(app, "v3");
    expect(container.querySelector("img, b")).toBeNull();
    const details = [...container.querySelectorAll(".sh-recent__detail")].map((element) => element.textContent);
    expect(details).toEqual(["/home/<b>me</b>/Notes - 5 minutes ago", "Folder not found - /gone - 5 minutes ago", "Demo vault - 5 minutes ago"]);
    const rows = [...container.querySelectorAll<HTMLButtonElement>(".sh-recent__open")];
    expect(rows.map((row) => row.disabled)).toEqual([false, true, false]);
    expect(container.querySelector('[data-vault-id="v3"]')?.textContent).toContain("Open");
    expect(container.querySelector<HTMLButtonElement>('[aria-label="Remove Demo from the list"]')?.disabled).toBe(true);
  });

  it("a name the native side refuses shows the error notice; a cancelled dialog shows nothing", async () => {
    const create = vi
      .fn<(name: string) => Promise<OpenedVault | null>>()
      .mockRejectedValueOnce(new VaultError("INVALID_PATH", 'Invalid vault name "<..>"'))
      .mockResolvedValueOnce(null);
    const { app, shown } = pickerApp([], create);
    const container = render(app);
    expect(container.querySelector(".sh-picker__empty")?.textContent).toBe("Vaults you open will appear here.");
    act(() => button(container, "Create new vault").click());
    const submit = () => container.querySelector<HTMLFormElement>("form")!.requestSubmit();
    await act(async () => submit());
    expect(create).toHaveBeenCalledWith("My vault");
    expect(shown).toEqual(['Could not create the vault: Invalid vault name "<..>"']);
    await act(async () => submit());
    expect(shown).toHaveLength(1);
    expect(app.openOpened).not.toHaveBeenCalled();
  });
});
