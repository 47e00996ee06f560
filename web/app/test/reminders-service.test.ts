import { emptyRemindersState, remindersStateJson, readRemindersState, type ReminderEntry, type RemindersState } from "@corvane/core";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryVaultFs } from "@corvane/shared-types";
import { createVaultEngine } from "@corvane/vault-engine";
import { createReminderService, SNOOZE_MARK, type ReminderServiceOptions } from "../src/reminders";
import { createReminderSources } from "../src/reminders/reminderSources";

const MINUTE = 60_000;
const START = new Date("2025-03-10T09:00").getTime();

function entry(id: string, fireAt: number): ReminderEntry {
  return { id, path: `${id}.md`, title: id, occurrenceStart: "2025-03-10T09:00", fireAt };
}

/** A store that keeps the state as its file would hold it. */
function memoryStore(initial: RemindersState = emptyRemindersState()) {
  let text = JSON.stringify(remindersStateJson(initial));
  return {
    saves: 0,
    failing: false,
    async load() {
      return readRemindersState(JSON.parse(text));
    },
    async save(state: RemindersState) {
      if (this.failing) throw new Error("disk full");
      this.saves++;
      text = JSON.stringify(remindersStateJson(state));
    },
    read: () => readRemindersState(JSON.parse(text)),
  };
}

function harness(entries: () => ReminderEntry[], overrides: Partial<ReminderServiceOptions> = {}) {
  const fired: string[] = [];
  const missed: string[][] = [];
  const errors: string[] = [];
  let indexListener: (() => void) | null = null;
  let enabled = true;
  const store = memoryStore();
  const options: ReminderServiceOptions = {
    now: () => Date.now(),
    store,
    enabled: () => enabled,
    // As the vault's reminders do, only what fires inside the window.
    entries: (from, to) => entries().filter((reminder) => reminder.fireAt >= from && reminder.fireAt <= to),
    onIndexChange(callback) {
      indexListener = callback;
      return () => (indexListener = null);
    },
    delivery: {
      fire: (reminder) => fired.push(reminder.id),
      missed: (list) => missed.push(list.map((reminder) => reminder.id)),
    },
    onError: (message) => errors.push(message),
    ...overrides,
  };
  return {
    fired,
    missed,
    errors,
    store: (options.store as ReturnType<typeof memoryStore>) ?? store,
    options,
    setEnabled: (on: boolean) => (enabled = on),
    indexChanged: () => indexListener?.(),
    service: createReminderService(options),
  };
}

beforeEach(() => {
  vi.useFakeTimers({ now: START });
});
afterEach(() => {
  vi.useRealTimers();
});

describe("reminder service", () => {
  it("fires what is at most 15 minutes late, announces older ones once as missed, and ignores what is older than a day", async () => {
    // A first start ever looks back only as far as a reminder may be late.
    const fresh = harness(() => [entry("twenty", START - 20 * MINUTE)]);
    await fresh.service.start();
    await fresh.service.stop();
    expect(fresh.missed).toEqual([]);

    // The program last checked three days ago; a check looks back at most a day.
    const store = memoryStore(readRemindersState({ fired: {}, lastCheckedAt: START - 3 * 1440 * MINUTE }));
    const h = harness(() => [entry("ten", START - 10 * MINUTE), entry("twenty", START - 20 * MINUTE), entry("two-days", START - 2 * 1440 * MINUTE)], { store });
    await h.service.start();
    expect(h.fired).toEqual(["ten"]);
    expect(h.missed).toEqual([["twenty"]]);
    await vi.advanceTimersByTimeAsync(5 * MINUTE);
    expect(h.fired).toEqual(["ten"]);
    expect(h.missed).toEqual([["twenty"]]);
    await h.service.stop();
    expect([...h.store.read().fired.keys()].sort()).toEqual(["ten", "twenty"]);
  });

  it("fires nothing twice across a restart on the saved state", async () => {
    const list = () => [entry("due", START - 5 * MINUTE), entry("late", START - 40 * MINUTE)];
    const first = harness(list);
    await first.service.start();
    await first.service.stop();
    const second = harness(list, { store: first.store });
    await second.service.start();
    await vi.advanceTimersByTimeAsync(10 * MINUTE);
    expect(second.fired).toEqual([]);
    expect(second.missed).toEqual([]);
    await second.service.stop();
  });

  it("fires an entry once when its timer and a tick meet", async () => {
    const h = harness(() => [entry("soon", START + MINUTE)]);
    await h.service.start();
    expect(h.service.pendingIds()).toEqual(["soon"]);
    await vi.advanceTimersByTimeAsync(MINUTE);
    await h.service.refresh();
    h.indexChanged();
    await vi.advanceTimersByTimeAsync(5 * MINUTE);
    expect(h.fired).toEqual(["soon"]);
    expect(h.service.pendingIds()).toEqual([]);
    await h.service.stop();
  });

  it("keeps one snooze per reminder and fires it ten minutes after the last snooze", async () => {
    const h = harness(() => [entry("tea", START)]);
    await h.service.start();
    expect(h.fired).toEqual(["tea"]);
    await h.service.snooze(entry("tea", START));
    await vi.advanceTimersByTimeAsync(4 * MINUTE);
    const snoozed = h.service.state().snoozed;
    expect(snoozed).toHaveLength(1);
    await h.service.snooze(snoozed[0]!);
    const again = h.service.state().snoozed;
    expect(again).toHaveLength(1);
    expect(again[0]!.id).toBe(`tea${SNOOZE_MARK}2025-03-10T09:14`);
    expect(again[0]!.id.split(SNOOZE_MARK)).toHaveLength(2);
    expect(h.store.read().snoozed.map((item) => item.id)).toEqual([again[0]!.id]);
    await vi.advanceTimersByTimeAsync(10 * MINUTE - 1);
    expect(h.fired).toEqual(["tea"]);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.fired).toEqual(["tea", again[0]!.id]);
    expect(h.service.state().snoozed).toEqual([]);
    await h.service.stop();
  });

  it("cancels its timers when reminders are turned off", async () => {
    const h = harness(() => [entry("later", START + 30 * MINUTE)]);
    await h.service.start();
    expect(h.service.pendingIds()).toEqual(["later"]);
    h.setEnabled(false);
    await h.service.refresh();
    expect(h.service.pendingIds()).toEqual([]);
    await vi.advanceTimersByTimeAsync(40 * MINUTE);
    expect(h.fired).toEqual([]);
    await h.service.stop();
  });

  it("prunes entries older than seven days when it starts", async () => {
    const store = memoryStore(readRemindersState({ fired: { old: START - 8 * 1440 * MINUTE, recent: START - 1440 * MINUTE } }));
    const h = harness(() => [], { store });
    await h.service.start();
    await h.service.stop();
    expect([...store.read().fired.keys()]).toEqual(["recent"]);
  });

  it("reports a failed save and goes on", async () => {
    const h = harness(() => [entry("due", START - MINUTE)]);
    (h.options.store as ReturnType<typeof memoryStore>).failing = true;
    await h.service.start();
    await h.service.stop();
    expect(h.fired).toEqual(["due"]);
    expect(h.errors).toContain("[corvane] could not save reminders state");
  });

  it("hands upcoming reminders to a system scheduler once and withdraws them when it stops", async () => {
    const handed: string[][] = [];
    const h = harness(() => [entry("a", START + 30 * MINUTE), entry("b", START + 60 * MINUTE)], {
      delivery: {
        fire: () => undefined,
        missed: () => undefined,
        schedule: (list) => void handed.push(list.map((reminder) => reminder.id)),
      },
    });
    await h.service.start();
    await vi.advanceTimersByTimeAsync(2 * MINUTE);
    expect(handed).toEqual([["a", "b"]]);
    expect([...h.service.state().scheduled.keys()]).toEqual(["a", "b"]);
    await h.service.stop();
    expect(handed).toEqual([["a", "b"], []]);
    expect(h.store.read().scheduled.size).toBe(0);
  });

  it("counts nothing as scheduled that the scheduler refused, so what falls due while closed is missed", async () => {
    const asked: string[][] = [];
    const refusing = {
      fire: () => undefined,
      missed: () => undefined,
      schedule: (list: readonly ReminderEntry[]) => {
        asked.push(list.map((reminder) => reminder.id));
        return list.length === 0;
      },
    };
    const list = () => [entry("call", START + 30 * MINUTE)];
    const first = harness(list, { delivery: refusing });
    await first.service.start();
    expect(asked).toEqual([["call"]]);
    expect(first.service.state().scheduled.size).toBe(0);
    // Refused lists are offered again: the permission may have come since.
    await vi.advanceTimersByTimeAsync(MINUTE);
    expect(asked).toEqual([["call"], ["call"]]);
    await first.service.stop();

    // The program was closed when the reminder fell due.
    vi.setSystemTime(START + 90 * MINUTE);
    const second = harness(list, { store: first.store });
    await second.service.start();
    expect(second.missed).toEqual([["call"]]);
    await second.service.stop();
  });
});

describe("reminder service over a vault", () => {
  const tracker = "---\nhabit-tracker: true\ndatabase:\n  source:\n    folder: Habits\n---\n";

  it("fires reminders set later in the day than their item's start while the program runs from the morning", async () => {
    vi.setSystemTime(new Date("2025-03-10T07:00").getTime());
    const fs = new MemoryVaultFs({
      "Habits/Habits.md": tracker,
      "Habits/Read.md": "---\nrepeat: daily\nremind: at 21:00\n---\n",
      "Events/Review.md": "---\nduring: 2025-03-10T10:00\nremind: at 18:00\n---\n",
      "Events/Fair.md": "---\nduring: 2025-03-10\nremind: at 12:30\n---\n",
    });
    const vault = createVaultEngine({ fs, name: "Vault" });
    await vault.open();
    const firedAt: [string, string][] = [];
    const clock = () => new Date(Date.now()).toTimeString().slice(0, 5);
    const service = createReminderService({
      now: () => Date.now(),
      store: memoryStore(),
      enabled: () => true,
      entries: createReminderSources(vault),
      onIndexChange: () => () => undefined,
      delivery: { fire: (reminder) => void firedAt.push([reminder.id, clock()]), missed: () => undefined },
    });
    await service.start();
    // Ticks every minute all day long: each check's window now starts after the items' own start times.
    await vi.advanceTimersByTimeAsync(15 * 60 * MINUTE);
    await service.stop();
    await vault.close();
    expect(firedAt).toEqual([
      ["Events/Fair.md#2025-03-10@2025-03-10T12:30", "12:30"],
      ["Events/Review.md#2025-03-10T10:00@2025-03-10T18:00", "18:00"],
      ["Habits/Read.md#2025-03-10@2025-03-10T21:00", "21:00"],
    ]);
  });
});
