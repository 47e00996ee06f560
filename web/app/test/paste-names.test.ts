import { describe, expect, it } from "vitest";
import { pastedFileName } from "../src/paste";
import { openDocumentVault, useDocumentTimers } from "./document-fixtures";

describe("pastedFileName", () => {
  const at = new Date(2024, 0, 2, 3, 4, 5);

  it.each([
    [{ name: "image.png", type: "image/png" }, "Pasted image 20240102030405.png"],
    [{ name: "IMAGE.JPEG", type: "image/jpeg" }, "Pasted image 20240102030405.jpg"],
    [{ name: "image.gif", type: "" }, "Pasted image 20240102030405.gif"],
    [{ name: "", type: "image/svg+xml" }, "Pasted image 20240102030405.svg"],
    [{ name: "", type: "" }, "Pasted image 20240102030405.png"],
    [{ name: "image.tiff", type: "image/tiff" }, "image.tiff"],
    [{ name: "holiday.png", type: "image/png" }, "holiday.png"],
  ])("%o is stored as %s", (file, name) => {
    expect(pastedFileName(file, at)).toBe(name);
  });

  it("leaves cleaning to the vault, which keeps every name inside the attachment folder", async () => {
    useDocumentTimers();
    const { engine } = await openDocumentVault({ "Notes/n.md": "" });
    await engine.updateConfig({ attachmentLocation: "folder", attachmentFolder: "Files" });
    const stored: string[] = [];
    for (const name of ["a\\b.png", ".corvane\\x.css", "../x.png", "con.png", ""]) {
      stored.push(await engine.saveAttachment("Notes/n.md", pastedFileName({ name, type: "image/png" }, at), new Uint8Array([1])));
    }
    expect(stored.every((path) => path.startsWith("Files/") && !path.slice(6).includes("/"))).toBe(true);
    expect(stored).toContain("Files/Pasted image 20240102030405.png");
    expect(stored).toContain("Files/b.png");
  });
});
