// Bundles the benchmark (TypeScript sources included) into one module that
// Node runs directly; packages resolve from the web workspace.
import { fileURLToPath } from "node:url";
import path from "node:path";

const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.resolve(here, "../../web");
const { rolldown } = await import(path.join(web, "node_modules/rolldown/dist/index.mjs"));

const bundle = await rolldown({
  input: path.join(here, process.argv[3] ?? "main.mjs"),
  platform: "node",
  resolve: { modules: [path.join(web, "node_modules")] },
  logLevel: "silent",
});
await bundle.write({ file: process.argv[2], format: "esm" });
await bundle.close();
