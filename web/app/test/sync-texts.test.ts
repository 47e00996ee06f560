import { describe, expect, it } from "vitest";
import { formatSyncAge, syncStatusLine } from "../src/sync";

const NOW = 1_700_000_000_000;

describe("formatSyncAge", () => {
  it.each([
    [0, "just now"],
    [44.4, "just now"],
    [44.5, "1 min ago"],
    [89 * 60 - 31, "1 hour ago"],
    [3570, "1 hour ago"],
    [90 * 60, "2 hours ago"],
    [82_800, "23 hours ago"],
    [84_600, "yesterday"],
    [129_600, "2 days ago"],
    [-3600, "just now"],
  ])("%s seconds ago reads %j", (seconds, text) => {
    expect(formatSyncAge(NOW - seconds * 1000, NOW)).toBe(text);
  });
});

describe("syncStatusLine", () => {
  const base = { enabled: true, syncing: false, lastError: null, lastSyncMs: NOW - 10_000 };
  const event = (phase: "checking" | "uploading" | "downloading" | "done", done = 0, total = 0) => ({ phase, done, total });

  it.each([
    ["sync off", { ...base, enabled: false, syncing: true }, null, "Sync is off for this vault"],
    ["syncing without an event", { ...base, syncing: true }, null, "Syncing..."],
    ["an upload under way", base, event("uploading", 3, 10), "Syncing 3 of 10..."],
    ["a download under way while syncing", { ...base, syncing: true }, event("downloading", 1, 2), "Syncing 1 of 2..."],
    ["checking", base, event("checking", 0, 5), "Syncing..."],
    ["a phase without a total", base, event("uploading", 0, 0), "Syncing..."],
    ["the final event, then the age", base, event("done", 10, 10), "Synced just now"],
    ["the final event, then the error", { ...base, lastError: "Your Google Drive storage is full." }, event("done", 4, 4), "Your Google Drive storage is full."],
    ["never synced", { ...base, lastSyncMs: null }, null, "Not synced yet"],
    ["an hour ago", { ...base, lastSyncMs: NOW - 3_600_000 }, null, "Synced 1 hour ago"],
  ])("%s", (_what, status, progress, text) => {
    expect(syncStatusLine(status, NOW, progress)).toBe(text);
  });
});
