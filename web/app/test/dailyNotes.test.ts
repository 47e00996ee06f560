import { afterEach, describe, expect, it } from "vitest";
import { MemoryVaultFs, isVaultError, type FileEntry } from "@corvane/shared-types";
import { createVaultEngine, type VaultEngine } from "@corvane/vault-engine";
import { adjacentDailyNote } from "../src/dailyNotes/adjacentDailyNote";
import { dailyNoteDate, dailyNotePath } from "../src/dailyNotes/dailyNotePaths";
import { ensureDailyNote } from "../src/dailyNotes/ensureDailyNote";
import { pickRandomNote } from "../src/randomNote/pickRandomNote";

const defaults = { folder: "Daily", format: "YYYY-MM-DD", templatePath: "" };
const march2 = new Date(2026, 2, 2, 9, 5);
const engines: VaultEngine[] = [];

async function openVault(files: Record<string, string>, fs: MemoryVaultFs = new MemoryVaultFs(files)): Promise<{ vault: VaultEngine; fs: MemoryVaultFs }> {
  const vault = createVaultEngine({ fs, name: "Days" });
  engines.push(vault);
  await vault.open();
  return { vault, fs };
}

afterEach(async () => {
  for (const engine of engines.splice(0)) await engine.close();
});

describe("daily-note paths", () => {
  it.each([
    [defaults, "Daily/2026-03-02.md"],
    [{ folder: "", format: "YYYY/MM/YYYY-MM-DD" }, "2026/03/2026-03-02.md"],
    [{ folder: "Daily", format: "YYYY/[Week] WW/dddd" }, "Daily/2026/Week 10/Monday.md"],
    [{ folder: "Daily", format: "[#a|b^] YYYY [[x]]" }, "Daily/a b 2026 x.md"],
    [{ folder: "Daily", format: "[../..]/[.corvane]/[con]/[a\\b]" }, "Daily/Untitled/Untitled/corvane/_con/a b.md"],
    [{ folder: "Daily", format: "[/]" }, "Daily/Untitled.md"],
  ])("%j names %s", (settings, path) => {
    expect(dailyNotePath(settings, march2)).toBe(path);
  });

  it("reads the date back only from the exact path", () => {
    expect(dailyNoteDate(defaults, "Daily/2026-03-02.md")).toEqual(new Date(2026, 2, 2));
    for (const path of ["Daily/2026-03-02.MD", "Daily/2026-3-2.md", "2026-03-02.md", "Daily/x/2026-03-02.md", "Daily/2026-03-02 1.md", "Daily"]) {
      expect(dailyNoteDate(defaults, path), path).toBeNull();
    }
    expect(dailyNoteDate({ folder: "Daily", format: "YYYY/[Week] WW/dddd" }, "Daily/2026/Week 10/Monday.md")).toBeNull();
    expect(dailyNoteDate({ folder: "", format: "YYYY-MM-DD" }, "2026-03-02.md")).toEqual(new Date(2026, 2, 2));
  });
});

describe("ensureDailyNote", () => {
  it("creates the note from the template once, however many calls overlap", async () => {
    const { vault, fs } = await openVault({ "T/Day.md": "# {{title}} {{date:dddd}} {{time}}" });
    const settings = { ...defaults, templatePath: "T/Day.md" };
    const now = () => new Date(2026, 2, 2, 17, 45);
    const [first, second] = await Promise.all([ensureDailyNote(vault, settings, march2, now), ensureDailyNote(vault, settings, march2, now)]);
    expect(first).toEqual({ path: "Daily/2026-03-02.md", created: true });
    expect(second).toEqual(first);
    expect(await fs.readText("Daily/2026-03-02.md")).toBe("# 2026-03-02 Monday 17:45");
    expect((await fs.list("Daily")).map((entry) => entry.path)).toEqual(["Daily/2026-03-02.md"]);
    expect(await ensureDailyNote(vault, settings, march2)).toEqual({ path: "Daily/2026-03-02.md", created: false });
  });

  it("creates an empty note with a warning when the template is missing", async () => {
    const { vault, fs } = await openVault({});
    const result = await ensureDailyNote(vault, { ...defaults, templatePath: "T/Gone.md" }, march2);
    expect(result).toEqual({
      path: "Daily/2026-03-02.md",
      created: true,
      templateWarning: 'Daily note template "T/Gone.md" was not found; created an empty note.',
    });
    expect(await fs.readText(result.path)).toBe("");
  });

  it("answers a file that appeared between the check and the creation instead of copying it", async () => {
    class RacingFs extends MemoryVaultFs {
      override async stat(path: string): Promise<FileEntry | null> {
        const entry = await super.stat(path);
        // Another device's note arrives just after the check.
        if (entry === null && path === "Daily/2026-03-02.md") await super.writeText(path, "from sync");
        return entry;
      }
    }
    const { vault, fs } = await openVault({}, new RacingFs({}));
    expect(await ensureDailyNote(vault, defaults, march2)).toEqual({ path: "Daily/2026-03-02.md", created: false });
    expect(await fs.readText("Daily/2026-03-02.md")).toBe("from sync");
    expect((await fs.list("Daily")).length).toBe(1);
  });

  it("keeps notes inside the vault and out of the reserved folder", async () => {
    const { vault, fs } = await openVault({});
    const reserved = await ensureDailyNote(vault, { ...defaults, folder: ".corvane" }, march2).catch((error: unknown) => error);
    expect(isVaultError(reserved, "INVALID_PATH")).toBe(true);
    expect(await fs.stat(".corvane/2026-03-02.md")).toBeNull();
    await expect(ensureDailyNote(vault, { ...defaults, folder: "../x" }, march2)).rejects.toMatchObject({ code: "OUTSIDE_VAULT" });
    const nested = await ensureDailyNote(vault, { ...defaults, format: "[../.corvane/]YYYY" }, march2);
    expect(nested.path).toBe("Daily/Untitled/corvane/2026.md");
  });
});

describe("adjacentDailyNote", () => {
  it("steps to the nearest existing day, one day across the change to summer time", async () => {
    const { vault } = await openVault({
      "Daily/2026-03-28.md": "",
      "Daily/2026-03-29.md": "",
      "Daily/2026-03-30.md": "",
      "Daily/2026-04-05.md": "",
      "Daily/2026-03-30.MD": "",
      "Daily/notes.md": "",
    });
    expect(await adjacentDailyNote(vault, defaults, "Daily/2026-03-29.md", 1)).toBe("Daily/2026-03-30.md");
    expect(await adjacentDailyNote(vault, defaults, "Daily/2026-03-29.md", -1)).toBe("Daily/2026-03-28.md");
    expect(await adjacentDailyNote(vault, defaults, "Daily/2026-03-30.md", 1)).toBe("Daily/2026-04-05.md");
  });

  it("starts from today for other notes and creates the neighbouring day when none exists", async () => {
    const { vault, fs } = await openVault({ "Notes/a.md": "" });
    const today = () => new Date(2026, 9, 25, 23, 30);
    expect(await adjacentDailyNote(vault, defaults, "Notes/a.md", -1, today)).toBe("Daily/2026-10-24.md");
    expect(await fs.stat("Daily/2026-10-24.md")).not.toBeNull();
    expect(await adjacentDailyNote(vault, defaults, "Daily/2026-10-24.md", 1, today)).toBe("Daily/2026-10-25.md");
  });
});

describe("pickRandomNote", () => {
  it("picks by the random source, avoiding the excluded paths and folders", async () => {
    const { vault } = await openVault({ "a.md": "", "b.md": "", "Templates/t.md": "", "x/c.md": "" });
    const at = (value: number, options = {}) => pickRandomNote(vault, { excludeFolders: ["Templates", ""], random: () => value, ...options })?.path;
    expect(at(0)).toBe("a.md");
    expect(at(0.999)).toBe("x/c.md");
    expect(at(1)).toBe("x/c.md");
    expect(at(0, { exclude: ["a.md"] })).toBe("b.md");
    expect(at(0, { folders: ["x"] })).toBe("x/c.md");
    expect(at(0, { folders: ["x"], exclude: ["x/c.md"] })).toBe("x/c.md");
    expect(at(0, { folders: ["Templates"] })).toBeUndefined();
  });

  it("answers the only note though it is excluded, and nothing in an empty vault", async () => {
    const { vault } = await openVault({ "only.md": "" });
    expect(pickRandomNote(vault, { exclude: ["only.md"] })?.path).toBe("only.md");
    const empty = await openVault({});
    expect(pickRandomNote(empty.vault)).toBeUndefined();
  });
});
