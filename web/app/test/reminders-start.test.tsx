// @vitest-environment jsdom
import { REMINDERS_SETTINGS_FILE, REMINDERS_STATE_FILE } from "@corvane/core";
import { MemoryVaultFs, notificationIdFor, type NotificationPermission, type Notifier } from "@corvane/shared-types";
import { createVaultEngine } from "@corvane/vault-engine";
import { act } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { missedTexts, reminderControls, startReminders, TEST_REMINDER } from "../src/reminders";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// Berlin time (vitest.config.ts).
const NOW = new Date("2025-03-10T09:00").getTime();

function event(start: string, remind: string, extra = ""): string {
  return `---\nduring: ${start}\nremind: ${remind}\n${extra}---\n`;
}

/** A notifier that records what it shows and lets the test click. */
function recordingNotifier(permission: NotificationPermission = "granted") {
  const shown: { key: string; title: string; body: string }[] = [];
  const handlers = new Set<(id: number) => void>();
  const notifier: Notifier = {
    permission: async () => permission,
    request: async () => permission,
    show: async (request) => {
      shown.push(request);
      return true;
    },
    canSchedule: false,
    schedule: async () => undefined,
    onClick: async (handler) => {
      handlers.add(handler);
      return () => handlers.delete(handler);
    },
    openSettings: async () => true,
  };
  return { notifier, shown, click: (id: number) => handlers.forEach((handler) => handler(id)) };
}

const stops: (() => Promise<void>)[] = [];
afterEach(async () => {
  for (const stop of stops.splice(0)) await act(stop);
});

async function start(files: Record<string, string>, permission: NotificationPermission = "granted") {
  const fs = new MemoryVaultFs(files);
  const vault = createVaultEngine({ fs, name: "Vault" });
  await vault.open();
  const recorder = recordingNotifier(permission);
  const opened: string[] = [];
  const stop = await act(() => startReminders({ vault, fs, openFile: (path) => opened.push(path), android: false, notifier: recorder.notifier, now: () => NOW }));
  stops.push(async () => {
    await stop();
    await vault.close();
  });
  return { fs, vault, opened, ...recorder, stop };
}

const cards = () => [...document.querySelectorAll<HTMLElement>("[data-corvane-reminders] .crpl-reminder")];
const cardTexts = () => cards().map((card) => card.textContent);
const button = (card: HTMLElement, name: string) => [...card.querySelectorAll("button")].find((item) => (item.getAttribute("aria-label") ?? item.textContent) === name)!;

describe("startReminders", () => {
  it("shows a card and a notification whose click opens the note", async () => {
    const app = await start({ "Events/Standup.md": event("2025-03-10T09:05", "10m", "icon: ☕\n") });
    expect(document.querySelector("[data-corvane-reminders]")?.getAttribute("aria-label")).toBe("Reminders");
    expect(cardTexts()).toEqual(["☕ Standup09:05 · in 5 minOpenSnooze 10 min"]);
    expect(app.shown).toEqual([{ key: "Events/Standup.md#2025-03-10T09:05@2025-03-10T08:55", title: "☕ Standup", body: "09:05 · in 5 min" }]);

    app.click(notificationIdFor("some other key"));
    app.click(notificationIdFor(app.shown[0]!.key));
    expect(app.opened).toEqual(["Events/Standup.md"]);

    await act(async () => button(cards()[0]!, "Snooze 10 min").click());
    expect(cards()).toEqual([]);
    const state = JSON.parse(await app.fs.readText(REMINDERS_STATE_FILE));
    expect(state.snoozed.map((entry: { id: string }) => entry.id)).toEqual(["Events/Standup.md#2025-03-10T09:05@2025-03-10T08:55~snooze@2025-03-10T09:10"]);
  });

  it("announces reminders missed while closed in one card, and shows no notification without permission", async () => {
    const app = await start(
      {
        ".corvane/reminders-fired.json": JSON.stringify({ version: 1, fired: {}, lastCheckedAt: NOW - 3 * 3_600_000 }),
        "Events/Call.md": event("2025-03-10T08:50", "10m"),
      },
      "denied",
    );
    expect(cardTexts()).toEqual(["You missed 1 reminderCallOpen"]);
    await act(async () => button(cards()[0]!, "Open").click());
    expect(app.opened).toEqual(["Events/Call.md"]);
    expect(cards()).toEqual([]);
    expect(app.shown).toEqual([]);
  });

  it("keeps the newest five cards", async () => {
    const files: Record<string, string> = {};
    for (let index = 1; index <= 6; index++) files[`Events/E${index}.md`] = event(`2025-03-10T08:5${index}`, "at start");
    const app = await start(files);
    expect(app.shown).toHaveLength(6);
    expect(cards().map((card) => card.querySelector("strong")?.textContent)).toEqual(["E2", "E3", "E4", "E5", "E6"]);
    await act(async () => button(cards()[0]!, "Dismiss reminder").click());
    expect(cards()).toHaveLength(4);
  });

  it("starts from an empty state and defaults when the files are damaged, and writes clean ones", async () => {
    for (const damaged of ["not json {", JSON.stringify({ fired: { x: "soon" }, padding: "x".repeat(5 * 1024 * 1024) })]) {
      const app = await start({
        [REMINDERS_STATE_FILE]: damaged,
        [REMINDERS_SETTINGS_FILE]: "[1, 2",
        "Events/Call.md": event("2025-03-10T09:05", "10m"),
      });
      expect(cardTexts()).toEqual(["Call09:05 · in 5 minOpenSnooze 10 min"]);
      expect(reminderControls.status().enabled).toBe(true);
      await act(app.stop);
      const state = JSON.parse(await app.fs.readText(REMINDERS_STATE_FILE));
      expect(Object.keys(state.fired)).toEqual(["Events/Call.md#2025-03-10T09:05@2025-03-10T08:55"]);
    }
  });

  it("names the first three missed reminders and counts the rest", () => {
    const entry = (title: string) => ({ id: title, path: `${title}.md`, title, occurrenceStart: "2025-03-10", fireAt: 0 });
    const titleOf = (item: { title: string }) => item.title;
    expect(missedTexts([entry("A")], titleOf)).toEqual({ title: "You missed 1 reminder", body: "A" });
    expect(missedTexts(["A", "B", "C", "D", "E"].map(entry), titleOf)).toEqual({ title: "You missed 5 reminders", body: "A, B, C and 2 more" });
  });

  it("offers controls for the settings screen", async () => {
    const app = await start({ "Events/Later.md": event("2025-03-10T12:00", "10m") });
    expect(reminderControls.status()).toEqual({ attached: true, enabled: true, permission: "granted", android: false, closedAppDelivery: false });
    expect(await act(() => reminderControls.test())).toBe(true);
    expect(cardTexts()).toEqual([`${TEST_REMINDER.title}${TEST_REMINDER.body}`]);
    expect(app.shown).toEqual([{ key: "corvane-test", title: "🔔 Test reminder", body: "Reminders are working." }]);

    expect(await act(() => reminderControls.setEnabled(false))).toBe(false);
    expect(JSON.parse(await app.fs.readText(REMINDERS_SETTINGS_FILE))).toEqual({ defaultReminder: "none", enabled: false });
    expect(reminderControls.status().enabled).toBe(false);

    await act(app.stop);
    expect(reminderControls.status().attached).toBe(false);
    expect(document.querySelector("[data-corvane-reminders]")).toBeNull();
  });
});
