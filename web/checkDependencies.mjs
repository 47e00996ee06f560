// Checks that each workspace package's package.json declares exactly the
// workspace packages its sources import, and every outside library they import
// (tests may also use the root's dev tools). Run by scripts/test beside ESLint;
// exits non-zero on a difference. An outside library declared before its first
// import (the stack's editor, fonts and layout libraries) is listed, not refused,
// so packages being built keep their install.
import { readFileSync, readdirSync, statSync, existsSync } from "node:fs";
import { join } from "node:path";

const root = import.meta.dirname;
const workspace = JSON.parse(readFileSync(join(root, "package.json"), "utf8"));
const devTools = new Set(Object.keys(workspace.devDependencies ?? {}));
const IMPORT = /(?:^|\n)\s*(?:import|export)\b[^"';]*?from\s*["']([^"']+)["']|import\(\s*["']([^"']+)["']\s*\)|(?:^|\n)\s*import\s*["']([^"']+)["']/g;
const BUILTIN = /^node:/;

function sourceFiles(folder) {
  if (!existsSync(folder)) return [];
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return name === "node_modules" ? [] : sourceFiles(path);
    return /\.(ts|tsx|mjs)$/.test(name) ? [path] : [];
  });
}

/** The package a bare specifier names: "@scope/name/x" -> "@scope/name", "name/x" -> "name". */
function packageOf(specifier) {
  if (specifier.startsWith(".") || specifier.startsWith("/") || BUILTIN.test(specifier)) return null;
  const parts = specifier.split("/");
  return specifier.startsWith("@") ? parts.slice(0, 2).join("/") : parts[0];
}

function importsOf(files) {
  const found = new Set();
  for (const file of files) {
    for (const match of readFileSync(file, "utf8").matchAll(IMPORT)) {
      const name = packageOf(match[1] ?? match[2] ?? match[3]);
      if (name && !name.startsWith("@types/")) found.add(name);
    }
  }
  return found;
}

let problems = 0;
for (const folder of workspace.workspaces) {
  const manifest = JSON.parse(readFileSync(join(root, folder, "package.json"), "utf8"));
  const declared = new Set(Object.keys(manifest.dependencies ?? {}));
  const used = importsOf(sourceFiles(join(root, folder, "src")));
  for (const name of importsOf(sourceFiles(join(root, folder, "test")))) if (!devTools.has(name)) used.add(name);
  used.delete(manifest.name);
  for (const name of used) {
    if (!declared.has(name)) {
      console.error(`${folder}/package.json: imports ${name} but does not declare it`);
      problems += 1;
    }
  }
  for (const name of declared) {
    if (used.has(name)) continue;
    if (name.startsWith("@corvane/")) {
      console.error(`${folder}/package.json: declares ${name} but never imports it`);
      problems += 1;
    } else {
      console.log(`${folder}/package.json: ${name} is declared but not imported yet`);
    }
  }
}
if (problems > 0) process.exit(1);
console.log("package dependencies match their imports");
