import { describe, expect, it, vi } from "vitest";
import {
  Emitter,
  SyncError,
  UpdateError,
  VaultError,
  isVaultError,
  toSyncError,
  toUpdateError,
  toVaultError,
  validateExternalLink,
} from "../src/index";

function domException(name: string, message = "") {
  return new DOMException(message, name);
}

describe("toVaultError", () => {
  it.each([
    ["native record", { code: "NOT_FOUND", message: "No such file or directory", path: "a.md" }, "fallback.md", "NOT_FOUND", "No such file or directory", "a.md"],
    ["record without path", { code: "CONFLICT", message: "Changed" }, "req.md", "CONFLICT", "Changed", "req.md"],
    ["record with an empty path", { code: "INVALID_PATH", message: "Path too long", path: "" }, "req.md", "INVALID_PATH", "Path too long", ""],
    ["unknown code, empty message", { code: "WEIRD", message: "" }, undefined, "IO", "WEIRD", undefined],
    ["record with a non-text message", { code: "EXISTS", message: 4 }, "x", "EXISTS", "EXISTS", "x"],
    ["plain text", "shell refused the command", "p.md", "IO", "shell refused the command", "p.md"],
    ["quota", domException("QuotaExceededError", "The quota has been exceeded."), "q", "IO", "Browser storage is full. Free up space or export your vault, then try again.", "q"],
    ["not found, own text", domException("NotFoundError", "A requested file could not be found"), "n", "NOT_FOUND", "A requested file could not be found", "n"],
    ["not found, no text", domException("NotFoundError"), undefined, "NOT_FOUND", "Not found", undefined],
    ["not allowed", domException("NotAllowedError"), "p", "PERMISSION", "Permission denied", "p"],
    ["security", domException("SecurityError", "Blocked"), "p", "PERMISSION", "Blocked", "p"],
    ["type mismatch", domException("TypeMismatchError"), "t", "NOT_A_FILE", "The entry is not of the expected type", "t"],
    ["no modification", domException("NoModificationAllowedError"), "m", "IO", "The entry cannot be modified", "m"],
    ["invalid modification", domException("InvalidModificationError", "Locked"), "m", "IO", "Locked", "m"],
    ["other error", new TypeError("bad thing"), "o", "IO", "bad thing", "o"],
    ["other error without text", new RangeError(""), undefined, "IO", "RangeError", undefined],
    ["named object", { name: "AbortError" }, undefined, "IO", "[object Object]", undefined],
    ["number", 42, "z", "IO", "Unknown error", "z"],
    ["null", null, undefined, "IO", "Unknown error", undefined],
  ])("%s", (_name, value, path, code, message, errorPath) => {
    const error = toVaultError(value, path);
    expect(error).toBeInstanceOf(VaultError);
    expect([error.code, error.message, error.path]).toEqual([code, message, errorPath]);
    expect(error.name).toBe("VaultError");
  });

  it("answers a VaultError unchanged, its missing path kept missing", () => {
    const original = new VaultError("EXISTS", "Already exists");
    expect(toVaultError(original, "other.md")).toBe(original);
    expect(original.path).toBeUndefined();
    expect(isVaultError(original)).toBe(true);
    expect(isVaultError(original, "EXISTS")).toBe(true);
    expect(isVaultError(original, "IO")).toBe(false);
    expect(isVaultError({ code: "EXISTS", message: "x" })).toBe(false);
  });

  it("keeps the thrown value as the cause", () => {
    const thrown = domException("NotFoundError");
    expect(toVaultError(thrown).cause).toBe(thrown);
  });
});

describe("sync and update errors", () => {
  const pair = (error: { code: string; message: string }) => [error.code, error.message];

  it("sync takes over a record of two strings and makes everything else LOCAL", () => {
    const numbered = { code: 5, message: "x" };
    expect(
      [
        { code: "BUSY", message: "Already syncing" },
        { code: "FUTURE_CODE", message: "New" },
        { code: "REMOTE", message: "" },
        "boom",
        "",
        numbered,
        { code: "BUSY" },
        new Error("failed"),
        null,
        42,
      ].map((value) => pair(toSyncError(value))),
    ).toEqual([
      ["BUSY", "Already syncing"],
      ["FUTURE_CODE", "New"],
      ["REMOTE", ""],
      ["LOCAL", "boom"],
      ["LOCAL", ""],
      ["LOCAL", "[object Object]"],
      ["LOCAL", "[object Object]"],
      ["LOCAL", "failed"],
      ["LOCAL", "null"],
      ["LOCAL", "42"],
    ]);
    const own = new SyncError("CANCELLED", "Cancelled");
    expect(toSyncError(own)).toBe(own);
    expect(toSyncError(Object.create(null)).message).toBe("[object Object]");
  });

  it("update keeps a known code, takes a string message as it is and otherwise the value's text", () => {
    expect(
      [
        "boom",
        { code: "HASH_MISMATCH", message: "Bad hash" },
        { code: "NOPE", message: "m" },
        { code: "BUSY" },
        { code: "OFFLINE", message: "" },
        new Error("boom"),
        null,
        42,
        "",
        undefined,
      ].map((value) => pair(toUpdateError(value))),
    ).toEqual([
      ["LOCAL", "boom"],
      ["HASH_MISMATCH", "Bad hash"],
      ["LOCAL", "m"],
      ["BUSY", "[object Object]"],
      ["OFFLINE", ""],
      ["LOCAL", "boom"],
      ["LOCAL", "null"],
      ["LOCAL", "42"],
      ["LOCAL", ""],
      ["LOCAL", "undefined"],
    ]);
    expect(toUpdateError(undefined)).toBeInstanceOf(UpdateError);
    const own = new UpdateError("BUSY", "x");
    expect(toUpdateError(own)).toBe(own);
  });
});

describe("validateExternalLink", () => {
  it.each(["https://example.com", "HTTPS://EXAMPLE.COM/Path?q=1#x", "https://host:8080/", "mailto:someone@example.com", "MAILTO:a@b.c?subject=Hi"])(
    "accepts %j unchanged",
    (link) => {
      expect(validateExternalLink(link)).toBe(link);
    },
  );

  it.each([
    ["", "Invalid link"],
    ["   ", "Invalid link"],
    [undefined, "Invalid link"],
    ["https://x.com/" + "a".repeat(2040), "Invalid link"],
    ["https://exa mple.com", "Links must not contain whitespace or control characters"],
    ["https://example.com/\u0007", "Links must not contain whitespace or control characters"],
    ["https://", "Invalid https link"],
    ["https://user@example.com", "Invalid https link"],
    ["https://.example.com", "Invalid https link"],
    ["https://:443/x", "Invalid https link"],
    ["https:///path", "Invalid https link"],
    ["mailto:", "Invalid mailto link"],
    ["mailto:?subject=x", "Invalid mailto link"],
    ["http://example.com", "Only https and mailto links can be opened"],
    ["javascript:alert(1)", "Only https and mailto links can be opened"],
    ["file:///etc/passwd", "Only https and mailto links can be opened"],
  ])("refuses %j", (link, message) => {
    try {
      validateExternalLink(link);
      throw new Error("accepted");
    } catch (error) {
      expect(error).toBeInstanceOf(VaultError);
      expect([(error as VaultError).code, (error as VaultError).message, (error as VaultError).path]).toEqual([
        "INVALID_PATH",
        message,
        undefined,
      ]);
    }
  });
});

describe("Emitter", () => {
  type Events = { saved: { path: string }; closed: undefined };

  it("calls listeners in order, once per function, and unsubscribes", () => {
    const emitter = new Emitter<Events>();
    const calls: string[] = [];
    const a = (p: { path: string }) => calls.push("a:" + p.path);
    const offA = emitter.on("saved", a);
    emitter.on("saved", a);
    emitter.on("saved", (p) => calls.push("b:" + p.path));
    emitter.emit("saved", { path: "x" });
    offA();
    emitter.emit("saved", { path: "y" });
    expect(calls).toEqual(["a:x", "b:x", "b:y"]);
    emitter.clear();
    emitter.emit("saved", { path: "z" });
    expect(calls).toHaveLength(3);
  });

  it("runs a once listener a single time, and its unsubscribe works before it fires", () => {
    const emitter = new Emitter<Events>();
    const once = vi.fn();
    emitter.once("closed", once);
    emitter.emit("closed", undefined);
    emitter.emit("closed", undefined);
    expect(once).toHaveBeenCalledTimes(1);
    const never = vi.fn();
    emitter.once("closed", never)();
    emitter.emit("closed", undefined);
    expect(never).not.toHaveBeenCalled();
  });

  it("an emission sees the listeners of its start; a throwing one is logged", () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const emitter = new Emitter<Events>();
    const calls: string[] = [];
    const added = () => calls.push("added");
    const offSelf: () => void = emitter.on("saved", () => {
      calls.push("self");
      offSelf();
      emitter.on("saved", added);
    });
    emitter.on("saved", () => {
      throw new Error("bad listener");
    });
    emitter.on("saved", () => calls.push("last"));
    emitter.emit("saved", { path: "p" });
    expect(calls).toEqual(["self", "last"]);
    expect(errors).toHaveBeenCalledWith('[corvane] listener for "saved" threw', expect.any(Error));
    emitter.emit("saved", { path: "p" });
    expect(calls).toEqual(["self", "last", "last", "added"]);
    errors.mockRestore();
  });
});
