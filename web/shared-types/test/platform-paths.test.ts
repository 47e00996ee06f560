import { describe, expect, it } from "vitest";
import {
  VaultError,
  baseName,
  checkEngineEntryPath,
  checkEnginePath,
  comparePathNames,
  extName,
  fileCategory,
  isHiddenName,
  isHiddenTopLevel,
  isSameOrInside,
  isValidVaultPath,
  joinVaultPath,
  normalizeVaultPath,
  parentPath,
  rebasePath,
  relativeLinkPath,
  resolveRelativePath,
  sanitizeFileName,
  stemName,
  validateUserPath,
  validateVaultPath,
} from "../src/index";

function refusal(act: () => unknown): [string, string, string | undefined] {
  try {
    act();
  } catch (error) {
    expect(error).toBeInstanceOf(VaultError);
    const e = error as VaultError;
    return [e.code, e.message, e.path];
  }
  throw new Error("expected a refusal");
}

describe("client path rules", () => {
  it.each([
    ["a\\.\\b.md", "a/b.md"],
    ["./a//b/", "a/b"],
    ["", ""],
    ["Notes/ümlaut — é.md", "Notes/ümlaut — é.md"],
    ["com10.md", "com10.md"],
    ["x".repeat(255), "x".repeat(255)],
    ["€".repeat(85), "€".repeat(85)],
  ])("accepts %j as %j", (input, expected) => {
    expect(validateVaultPath(input)).toBe(expected);
    expect(isValidVaultPath(input)).toBe(true);
  });

  it.each([
    [42, "INVALID_PATH", "Path must be a string", undefined],
    ["/a.md", "INVALID_PATH", "Absolute paths are not allowed", "/a.md"],
    ["\\a.md", "INVALID_PATH", "Absolute paths are not allowed", "\\a.md"],
    ["//server/share", "OUTSIDE_VAULT", "UNC paths are not allowed", "//server/share"],
    ["\\\\server\\share", "OUTSIDE_VAULT", "UNC paths are not allowed", "\\\\server\\share"],
    ["/\\server", "OUTSIDE_VAULT", "UNC paths are not allowed", "/\\server"],
    ["C:/x.md", "INVALID_PATH", "Absolute (drive) paths are not allowed", "C:/x.md"],
    ["a/../../x", "OUTSIDE_VAULT", "Path escapes the vault", "a/../../x"],
    ["a/\0b", "INVALID_PATH", "Path contains NUL", "a/\0b"],
    ["a/b?.md", "INVALID_PATH", 'Illegal character in path segment "b?.md"', "a/b?.md"],
    ["a/x\u007f", "INVALID_PATH", 'Illegal character in path segment "x\u007f"', "a/x\u007f"],
    ["a/tab\there", "INVALID_PATH", 'Illegal character in path segment "tab\there"', "a/tab\there"],
    ["dir./a.md", "INVALID_PATH", 'Path segment "dir." ends with a dot or space', "dir./a.md"],
    ["a /b.md", "INVALID_PATH", 'Path segment "a " ends with a dot or space', "a /b.md"],
    ["lpt\u00b9", "INVALID_PATH", '"lpt\u00b9" is a reserved device name', "lpt\u00b9"],
    ["CONIN$.txt", "INVALID_PATH", '"CONIN$.txt" is a reserved device name', "CONIN$.txt"],
    ["x/com0", "INVALID_PATH", '"com0" is a reserved device name', "x/com0"],
    ["Aux.md", "INVALID_PATH", '"Aux.md" is a reserved device name', "Aux.md"],
    ["€".repeat(86), "INVALID_PATH", "Path segment is too long", "€".repeat(86)],
  ])("refuses %j", (input, code, message, path) => {
    expect(refusal(() => validateVaultPath(input))).toEqual([code, message, path]);
    expect(isValidVaultPath(input)).toBe(false);
  });

  it("refuses the root where an entry is needed", () => {
    expect(refusal(() => validateUserPath(""))).toEqual(["INVALID_PATH", "The vault root cannot be used here", ""]);
    expect(refusal(() => validateUserPath("./."))).toEqual(["INVALID_PATH", "The vault root cannot be used here", "./."]);
    expect(validateUserPath("a\\b")).toBe("a/b");
  });

  it("the engine rule is looser on devices and length, strict on the rest", () => {
    for (const path of ["lpt\u00b9", "conin$.md", "com0", "€".repeat(86), "x\u007f"]) {
      expect(checkEnginePath(path)).toBe(path);
    }
    expect(checkEnginePath("")).toBe("");
    expect(refusal(() => checkEngineEntryPath("."))).toEqual(["INVALID_PATH", "The vault root cannot be used here", "."]);
    expect(refusal(() => checkEnginePath("lpt1.txt"))[1]).toBe('"lpt1.txt" is a reserved device name');
    expect(refusal(() => checkEnginePath("a./b"))[1]).toBe('Path segment "a." ends with a dot or space');
    expect(refusal(() => checkEnginePath("/a"))[1]).toBe("Absolute paths are not allowed");
  });

  it.each([
    ["\ud800.md"],
    ["a/\udfff"],
    ["note\udc00\ud800.md"],
    ["end\ud83d"],
  ])("both rules refuse %j, which is not valid text", (path) => {
    expect(refusal(() => validateVaultPath(path))).toEqual(["INVALID_PATH", "Path is not valid text", path]);
    expect(refusal(() => checkEnginePath(path))).toEqual(["INVALID_PATH", "Path is not valid text", path]);
  });

  it("both rules accept characters written as surrogate pairs", () => {
    expect(validateVaultPath("a/\ud83d\ude00.md")).toBe("a/😀.md");
    expect(checkEnginePath("\ud800\udc00")).toBe("𐀀");
  });

  it("normalising alone drops a leading slash", () => {
    expect(normalizeVaultPath("/a/b")).toBe("a/b");
    expect(refusal(() => normalizeVaultPath(null))).toEqual(["INVALID_PATH", "Path must be a string", undefined]);
    expect(joinVaultPath("", "a", "", "b/c.md")).toBe("a/b/c.md");
  });
});

describe("path functions", () => {
  it.each([
    ["a/b/c.md", "a/b", "c.md", "md", "c", "note"],
    ["x.JPG", "", "x.JPG", "jpg", "x", "image"],
    [".env", "", ".env", "", ".env", "other"],
    ["v/clip.ogv", "v", "clip.ogv", "ogv", "clip", "video"],
    ["v/song.ogg", "v", "song.ogg", "ogg", "song", "audio"],
    ["a/b.tar.gz", "a", "b.tar.gz", "gz", "b.tar", "other"],
    ["Board.canvas", "", "Board.canvas", "canvas", "Board", "canvas"],
    ["noext", "", "noext", "", "noext", "other"],
  ])("%s", (path, parent, base, ext, stem, category) => {
    expect([parentPath(path), baseName(path), extName(path), stemName(path), fileCategory(path)]).toEqual([
      parent,
      base,
      ext,
      stem,
      category,
    ]);
  });

  it("containment and rebasing compare whole segments", () => {
    expect(isSameOrInside("", "x")).toBe(true);
    expect(isSameOrInside("a", "a")).toBe(true);
    expect(isSameOrInside("a", "a/b")).toBe(true);
    expect(isSameOrInside("a", "ab")).toBe(false);
    expect(isSameOrInside("a", "A/b")).toBe(false);
    expect(rebasePath("a/b/c.md", "a/b", "z")).toBe("z/c.md");
    expect(rebasePath("a/b", "a/b", "z/y")).toBe("z/y");
    expect(rebasePath("a/b/c.md", "a/b", "")).toBe("c.md");
  });

  it("hidden names", () => {
    expect([".git", "node_modules", "Node_Modules", "notes", "modules"].map(isHiddenName)).toEqual([
      true,
      true,
      true,
      false,
      false,
    ]);
    expect(isHiddenTopLevel(".corvane/x.json")).toBe(true);
    expect(isHiddenTopLevel("NODE_MODULES/a.md")).toBe(true);
    expect(isHiddenTopLevel("a/.hidden/x.md")).toBe(false);
    expect(isHiddenTopLevel("")).toBe(false);
  });

  it("compares names as people read them", () => {
    const names = ["note 10", "Note 2", "note 1", "Éclair", "eclair b", "apple"];
    expect([...names].sort(comparePathNames)).toEqual(["apple", "Éclair", "eclair b", "note 1", "Note 2", "note 10"]);
    expect(comparePathNames("ABC", "abc")).toBe(0);
    expect(comparePathNames("résumé", "resume")).toBe(0);
  });
});

describe("relative link paths", () => {
  it.each([
    ["a/b", "a/c/d.md", "../c/d.md"],
    ["", "x.md", "x.md"],
    ["a/b", "a/b/c.md", "c.md"],
    ["a", "b.md", "../b.md"],
    ["a/b", "a/b", "../b"],
    ["x/y", "z/w.md", "../../z/w.md"],
  ])("from %j to %j is %j", (from, to, expected) => {
    expect(relativeLinkPath(from, to)).toBe(expected);
    expect(resolveRelativePath(from, expected)).toBe(to);
  });

  it.each([
    ["a", "../../x.md", null],
    ["a/b", "..\\c\\.\\d.md", "a/c/d.md"],
    ["", "./x//y.md", "x/y.md"],
    ["", "..", null],
    ["a", "..", ""],
  ])("resolves %j + %j to %j", (base, relative, expected) => {
    expect(resolveRelativePath(base, relative)).toBe(expected);
  });
});

describe("sanitizeFileName", () => {
  it.each([
    ["  ..My <note>?  ", "My note"],
    ["NUL", "_NUL"],
    ["com1.txt", "_com1.txt"],
    ["lpt10", "lpt10"],
    ["...", "Untitled"],
    ["a:b/c\\d*e", "a b c d e"],
    ['say "hi"|now', "say hi now"],
    ["tab\tand\nnewline", "tab and newline"],
    ["trailing dots. . .", "trailing dots"],
    ["", "Untitled"],
  ])("%j gives %j", (input, expected) => {
    expect(sanitizeFileName(input)).toBe(expected);
  });

  it("uses the fallback and cuts long names without splitting a character", () => {
    expect(sanitizeFileName("???", "vault")).toBe("vault");
    expect(sanitizeFileName("x".repeat(200))).toBe("x".repeat(180));
    expect(sanitizeFileName("x".repeat(170) + " ".repeat(3) + "y".repeat(20))).toBe("x".repeat(170) + " " + "y".repeat(9));
    const emoji = "x".repeat(179) + "😀" + "tail";
    expect(sanitizeFileName(emoji)).toBe("x".repeat(179));
  });
});
