import { existsSync } from "node:fs";
import { rm } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import type { TestProject } from "vitest/node";
import { serveFolder, type StaticServer } from "./staticServer";
import { buildTestPages } from "./testPages";

declare module "vitest" {
  export interface ProvidedContext {
    /** Base address of the built test pages: `${pagesUrl}<page>/`. */
    pagesUrl: string;
    /** Base address of the built app page (web/app/dist), or "" when it is not built. */
    appUrl: string;
  }
}

const APP_DIST = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "app", "dist");

/** Builds the test pages and serves them, and the app page when built, for the whole run. */
export default async function setup(project: TestProject) {
  const pagesDir = await buildTestPages();
  const servers: StaticServer[] = [];
  const pages = await serveFolder(pagesDir);
  servers.push(pages);
  project.provide("pagesUrl", pages.url);
  let appUrl = "";
  if (existsSync(join(APP_DIST, "index.html"))) {
    const app = await serveFolder(APP_DIST);
    servers.push(app);
    appUrl = app.url;
  }
  project.provide("appUrl", appUrl);
  return async () => {
    for (const server of servers) await server.close();
    await rm(pagesDir, { recursive: true, force: true });
  };
}
