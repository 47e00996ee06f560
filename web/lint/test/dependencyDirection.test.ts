import { ESLint } from "eslint";
import { describe, expect, it } from "vitest";

const lint = new ESLint({ cwd: new URL("../..", import.meta.url).pathname });

async function importErrors(file: string, code: string): Promise<string[]> {
  const [result] = await lint.lintText(code, { filePath: file });
  return result.messages.filter((message) => message.ruleId === "no-restricted-imports").map((message) => message.message);
}

describe("the packages' dependency direction", () => {
  it.each([
    ["markdown/src/x.ts", 'import { a } from "@corvane/app";\nexport const b = a;\n'],
    ["markdown/src/x.ts", 'import { a } from "@corvane/vault-engine";\nexport const b = a;\n'],
    ["shared-types/src/x.ts", 'import { a } from "@corvane/markdown";\nexport const b = a;\n'],
    ["vault-engine/src/x.ts", 'import { a } from "@corvane/core";\nexport const b = a;\n'],
    ["ui/src/x.ts", 'import { a } from "@corvane/markdown";\nexport const b = a;\n'],
    ["core/src/x.ts", 'import { a } from "@corvane/canvas";\nexport const b = a;\n'],
    ["graph/src/x.ts", 'import { a } from "@corvane/app";\nexport const b = a;\n'],
    ["core/src/x.ts", 'import { a } from "@corvane/markdown/src/render/renderer";\nexport const b = a;\n'],
    ["core/src/deep/x.ts", 'import { a } from "../../../markdown/src/index";\nexport const b = a;\n'],
  ])("refuses %s importing %j", async (file, code) => {
    expect(await importErrors(file, code)).toHaveLength(1);
  });

  it.each([
    ["markdown/src/x.ts", 'import { a } from "@corvane/shared-types";\nexport const b = a;\n'],
    ["vault-engine/src/x.ts", 'import { a } from "@corvane/markdown";\nexport const b = a;\n'],
    ["core/src/x.ts", 'import { a } from "@corvane/vault-engine";\nexport const b = a;\n'],
    ["canvas/src/x.ts", 'import { a } from "@corvane/core";\nexport const b = a;\n'],
    ["app/src/x.ts", 'import { a } from "@corvane/graph";\nexport const b = a;\n'],
    ["markdown/test/x.test.ts", 'import { a } from "../src/render/index";\nexport const b = a;\n'],
  ])("allows %s importing %j", async (file, code) => {
    expect(await importErrors(file, code)).toEqual([]);
  });

  it("refuses an index that re-exports everything", async () => {
    const [result] = await lint.lintText('export * from "./x";\n', { filePath: "core/src/index.ts" });
    expect(result.messages.map((message) => message.ruleId)).toContain("no-restricted-syntax");
  });
});
