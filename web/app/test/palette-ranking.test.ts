import type { Command } from "@corvane/core";
import { describe, expect, it } from "vitest";
import { rankCommands } from "../src/palette/rankCommands";

const command = (id: string, name: string, section?: string): Command => ({ id, name, section, callback: () => undefined });

// Twelve commands in three sections; their ids are "c0" … "c11".
const NAMES: [string, string | undefined][] = [
  ["Split right", "Workspace"],
  ["Split down", "Workspace"],
  ["Close tab", "Workspace"],
  ["Open settings", undefined],
  ["Toggle left sidebar", "Workspace"],
  ["Create new note", "Files"],
  ["Rename file", "Files"],
  ["Delete file", "Files"],
  ["Go back", "Navigation"],
  ["Go forward", "Navigation"],
  ["Éditer la note", "Files"],
  ["Undo close tab", "Workspace"],
];
const COMMANDS = NAMES.map(([name, section], index) => command(`c${index}`, name, section));

describe("rankCommands", () => {
  it("an empty query lists the eight recent commands in recent order, then the rest by section and name", () => {
    // "gone" is recent but not among the available commands: it is not shown.
    const recent = ["c3", "c9", "gone", "c0", "c7", "c1", "c5", "c11"];
    const rows = rankCommands(COMMANDS, "  ", recent);
    expect(rows.map((row) => row.command.id)).toEqual([
      "c3", "c9", "c0", "c7", "c1", "c5", "c11",
      // then: sections "Files" < "Navigation" < "Workspace", names ignoring case and accents
      "c10", "c6", "c8", "c2", "c4",
    ]);
    expect(rows.map((row) => row.score)).toEqual(rows.map((_, position) => -position));
    expect(rows.every((row) => row.ranges.length === 0)).toBe(true);
  });

  it("only eight recent ids count, and a command without a section sorts first among the others", () => {
    const recent = ["c0", "c1", "c2", "c4", "c5", "c6", "c7", "c8", "c9"];
    const ids = rankCommands(COMMANDS, "", recent).map((row) => row.command.id);
    expect(ids.slice(0, 8)).toEqual(recent.slice(0, 8));
    expect(ids.slice(8)).toEqual(["c3", "c10", "c9", "c11"]);
  });

  it("a recent command gains 40 for the newest down to 12 for the eighth", () => {
    const commands = Array.from({ length: 9 }, (_, index) => command(`r${index}`, "Toggle thing"));
    const plain = rankCommands(commands, "toggle", [])[0]!.score;
    const recent = commands.map((entry) => entry.id);
    const bonus = new Map(rankCommands(commands, "toggle", recent).map((row) => [row.command.id, row.score - plain]));
    expect([...Array(9).keys()].map((rank) => bonus.get(`r${rank}`))).toEqual([40, 36, 32, 28, 24, 20, 16, 12, 0]);
  });

  it("a match only on the section with the name ranks 25 below the same match on a name, without highlight", () => {
    const byName = command("a", "Note tools");
    const bySection = command("b", "tools", "Note");
    const rows = rankCommands([bySection, byName], "note tools", []);
    expect(rows.map((row) => row.command.id)).toEqual(["a", "b"]);
    expect(rows[0]!.ranges).toEqual([[0, 4], [5, 10]]);
    expect(rows[1]!.ranges).toEqual([]);
    expect(rows[0]!.score - rows[1]!.score).toBe(25);
    // A command without a section that does not match is left out.
    expect(rankCommands([command("c", "tools")], "note tools", [])).toEqual([]);
  });

  it("sorts by score, ties by name, and cuts at 200 rows", () => {
    const many = Array.from({ length: 250 }, (_, index) => command(`m${index}`, `Run task ${String(index).padStart(3, "0")}`));
    const rows = rankCommands(many.slice().reverse(), "run", []);
    expect(rows).toHaveLength(200);
    expect(rows[0]!.command.name).toBe("Run task 000");
    expect(rows[199]!.command.name).toBe("Run task 199");
    const split = rankCommands(COMMANDS, "split", []);
    expect(split.map((row) => row.command.name)).toEqual(["Split down", "Split right"]);
    expect(split[0]!.ranges).toEqual([[0, 5]]);
  });
});
