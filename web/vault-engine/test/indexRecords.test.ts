import { describe, expect, it } from "vitest";
import { contextLine, createdMsOf, fileKeysOf, linkKeysOf, makeIndexedFile } from "../src/indexRecords";

const fm = (data: Record<string, unknown>) => Object.assign(Object.create(null), data) as Record<string, unknown>;
const CTIME = 1_700_000_000_000.5;

describe("linkKeysOf", () => {
  it.each([
    ["Folder/Note.MD", false, ["note", "note.md"]],
    ["Note", false, ["note", "note.md"]],
    ["a\\b\\Pic.PNG", false, ["pic.png", "pic.png.md"]],
    ["  spaced  ", false, ["spaced", "spaced.md"]],
    ["folder/", false, []],
    ["", false, []],
    ["https://example.com/x.md", true, []],
  ])("%j (external %s) → %j", (target, external, keys) => {
    expect(linkKeysOf({ target, external })).toEqual(keys);
  });

  it("meets the keys of the files it can reach", () => {
    const note = makeIndexedFile("Deep/Note.md", { size: 1, mtimeMs: 1, ctimeMs: 1 });
    expect(fileKeysOf(note, ["Other Name"])).toEqual(["note.md", "note", "other name"]);
    const picture = makeIndexedFile("Pic.PNG", { size: 1, mtimeMs: 1, ctimeMs: 1 });
    expect(fileKeysOf(picture)).toEqual(["pic.png"]);
    expect(linkKeysOf({ target: "pic.png", external: false })).toContain("pic.png");
  });
});

describe("createdMsOf", () => {
  it.each([
    ["no keys", {}, CTIME],
    ["a 13-digit number", { created: 1_650_000_000_000 }, 1_650_000_000_000],
    ["an eight-digit number", { created: 20240105 }, CTIME],
    ["an ISO date at midnight UTC", { created: "2024-01-05" }, Date.UTC(2024, 0, 5)],
    ["a zoned date-time", { created: "2024-01-05T10:30:00Z" }, Date.UTC(2024, 0, 5, 10, 30)],
    // Europe/Berlin is one hour ahead of UTC in January.
    ["a zone-less date-time in local time", { created: "2024-01-05T10:30:00" }, Date.UTC(2024, 0, 5, 9, 30)],
    ["a date value", { created: new Date(Date.UTC(2023, 5, 1)) }, Date.UTC(2023, 5, 1)],
    ["an empty first key before a valid second", { created: "", date_created: "2024-01-05" }, CTIME],
    ["a null first key", { created: null, date_created: "2024-01-05" }, Date.UTC(2024, 0, 5)],
    ["the third key", { "created-at": "2022-02-02" }, Date.UTC(2022, 1, 2)],
    ["other spellings", { Created: "2024-01-05" }, CTIME],
    ["text that is no date", { created: "yesterday" }, CTIME],
  ])("%s", (_, frontmatter, expected) => {
    expect(createdMsOf(fm(frontmatter), CTIME)).toBe(expected);
  });
});

describe("contextLine", () => {
  it("answers the trimmed line around a span", () => {
    const content = "first\r\n  the [[link]] here  \r\nlast";
    const start = content.indexOf("[[");
    expect(contextLine(content, start, start + 8)).toBe("the [[link]] here");
  });

  it("cuts a long line to a window with ellipses", () => {
    const line = "a".repeat(150) + "[[x]]" + "b".repeat(200);
    const context = contextLine(line, 150, 155);
    expect(context).toBe("…" + line.slice(50, 270) + "…");
    const early = contextLine("[[x]]" + "c".repeat(300), 0, 5);
    expect(early).toBe(("[[x]]" + "c".repeat(300)).slice(0, 220) + "…");
  });
});
