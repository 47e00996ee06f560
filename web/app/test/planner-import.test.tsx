// @vitest-environment jsdom
import type { NoticeOptions } from "@corvane/core";
import { MemoryVaultFs } from "@corvane/shared-types";
import { createVaultEngine, type VaultEngine } from "@corvane/vault-engine";
import { act } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { showIcsImport } from "../src/planner/icsImport";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const engines: VaultEngine[] = [];
afterEach(async () => {
  for (const engine of engines.splice(0)) await engine.close();
  document.body.innerHTML = "";
});

async function openVault(files: Record<string, string>) {
  const fs = new MemoryVaultFs(files);
  const vault = createVaultEngine({ fs, name: "Vault" });
  engines.push(vault);
  await vault.open();
  const notices: Array<[string, NoticeOptions | undefined]> = [];
  return { fs, vault, notices, ctx: { vault, notices: { show: (message: string, options?: NoticeOptions) => void notices.push([message, options]) } } };
}

function calendar(...events: string[][]): string {
  return ["BEGIN:VCALENDAR", ...events.flatMap((lines) => ["BEGIN:VEVENT", ...lines, "END:VEVENT"]), "END:VCALENDAR"].join("\r\n");
}

const dialog = () => document.querySelector<HTMLElement>(".crpl-import");
const importButton = () => [...document.querySelectorAll("button")].find((button) => button.textContent?.startsWith("Import "))!;

/** Runs the dialog's import and waits until it has closed. */
async function importAll() {
  await act(async () => importButton().click());
  for (let round = 0; round < 100 && dialog() !== null; round++) await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
  expect(dialog()).toBeNull();
}

describe("calendar import dialog", () => {
  it("puts the notes into an events folder spelled in another letter case, numbering only taken names", async () => {
    const { fs, vault, notices, ctx } = await openVault({ "events/Standup.md": "Kept\n" });
    const text = calendar(["SUMMARY:Standup", "DTSTART:20250310T090000"], ["SUMMARY:Standup", "DTSTART:20250311T090000"], ["SUMMARY:Review", "DTSTART;VALUE=DATE:20250312"]);
    await act(async () => showIcsImport(ctx, "work.ics", text));
    expect(dialog()?.textContent).toContain('"work.ics" has 3 events. Each becomes a note in events/.');
    expect([...dialog()!.querySelectorAll("li")].map((item) => item.textContent)).toEqual(["events/Standup 2", "events/Standup 3", "events/Review"]);

    // A note taken meanwhile under a listed name pushes that event to the next number.
    await vault.saveNote("events/Review.md", "Also kept\n", { expectedMtimeMs: null });
    await importAll();
    expect(notices).toEqual([["Imported 3 events into events/.", { kind: "success" }]]);
    expect((await fs.list("events")).map((entry) => entry.path).sort()).toEqual([
      "events/Review 2.md",
      "events/Review.md",
      "events/Standup 2.md",
      "events/Standup 3.md",
      "events/Standup.md",
    ]);
    expect(await fs.stat("Events")).toBeNull();
    expect(await fs.readText("events/Standup.md")).toBe("Kept\n");
    expect(await fs.readText("events/Standup 3.md")).toContain("start: 2025-03-11T09:00");
  });

  it("reports a note the vault refuses for another reason once, without trying further names", async () => {
    const { fs, notices, ctx } = await openVault({});
    const text = calendar(["SUMMARY:Standup", "DTSTART:20250310T090000"], ["SUMMARY:Review", "DTSTART:20250311T090000"]);
    await act(async () => showIcsImport(ctx, "work.ics", text));
    // A folder in another letter case appears before the import runs: the vault refuses to start its twin, which is no taken name.
    await fs.mkdir("EVENTS");
    await importAll();
    const refused = (path: string) => [`Could not import "${path}": Destination already exists: ${path}`, { kind: "error" }];
    expect(notices).toEqual([refused("Events/Standup.md"), refused("Events/Review.md"), ["No events were imported.", { kind: "warning" }]]);
    expect(await fs.list("EVENTS")).toEqual([]);
  });
});
