// The page's memory map stays compact: the program preloads into its web processes the library that keeps
// JavaScriptCore's allocator from splitting off a mapping for every span of pages it gives back (marked
// "leave out of core dumps", the `dd` flag). WebKit reads the whole map on the page's thread every half
// minute, so a map split by the thousand is a long frame in a large vault.
import { readdirSync, readFileSync } from "node:fs";
import { basename, dirname, join } from "node:path";
import { binaryPath, programPid, startApp, type DesktopApp } from "./support/app";
import { pageUi } from "./support/ui";

const LIBRARY = join(dirname(binaryPath), "libcorvane_page_mappings.so");
/** A library every machine running the program has, standing in for a preload a user asked for. */
const OTHER_PRELOAD = "/lib/x86_64-linux-gnu/libz.so.1";

/** The web processes the program of this window started. */
function webProcesses(app: DesktopApp): number[] {
  const program = programPid(app.configHome);
  if (program === null) throw new Error("the program is not running");
  const pids: number[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "latin1");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (parent === program && readFileSync(`/proc/${entry}/cmdline`, "latin1").includes("WebKitWebProcess")) pids.push(Number(entry));
    } catch {
      // a process that ended meanwhile
    }
  }
  return pids;
}

/** A variable of a process's environment, or null. */
function environmentOf(pid: number, name: string): string | null {
  const variable = readFileSync(`/proc/${pid}/environ`, "latin1").split("\0").find((line) => line.startsWith(`${name}=`));
  return variable === undefined ? null : variable.slice(name.length + 1);
}

function preloadOf(pid: number): string | null {
  return environmentOf(pid, "LD_PRELOAD");
}

interface Mapping {
  start: bigint;
  end: bigint;
  perms: string;
  anonymous: boolean;
  flags: Set<string>;
}

function mappingsOf(pid: number): Mapping[] {
  const mappings: Mapping[] = [];
  for (const line of readFileSync(`/proc/${pid}/smaps`, "latin1").split("\n")) {
    const head = /^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ (\d+)\s*(.*)$/.exec(line);
    if (head !== null) {
      mappings.push({ start: BigInt(`0x${head[1]}`), end: BigInt(`0x${head[2]}`), perms: head[3], anonymous: head[4] === "0" && head[5] === "", flags: new Set() });
    } else if (line.startsWith("VmFlags:") && mappings.length > 0) {
      mappings[mappings.length - 1].flags = new Set(line.slice("VmFlags:".length).trim().split(/\s+/));
    }
  }
  return mappings;
}

/** Anonymous mappings lying edge to edge with the same access that differ in the core-dump mark alone. */
function splitByDumpMark(mappings: Mapping[]): number {
  let split = 0;
  for (let index = 1; index < mappings.length; index++) {
    const [before, after] = [mappings[index - 1], mappings[index]];
    if (!before.anonymous || !after.anonymous || before.end !== after.start || before.perms !== after.perms) continue;
    const differ = [...before.flags].filter((flag) => !after.flags.has(flag)).concat([...after.flags].filter((flag) => !before.flags.has(flag)));
    if (differ.length === 1 && differ[0] === "dd") split++;
  }
  return split;
}

/** Builds and drops some hundreds of MiB of objects and arrays in the page, so its allocator takes pages and gives them back. */
const CHURN = `
  const done = arguments[arguments.length - 1];
  let rounds = 0;
  const step = () => {
    let held = [];
    for (let index = 0; index < 200000; index++) held.push({ index, text: "note " + index, list: [index, index + 1] });
    for (let index = 0; index < 400; index++) held.push(new Uint8Array(64 * 1024 + index * 16));
    held = null;
    if (++rounds < 6) setTimeout(step, 50);
    else done(rounds);
  };
  step();
`;

describe("the page's memory map", () => {
  let app: DesktopApp | null = null;
  afterEach(async () => {
    await app?.close();
    app = null;
  });

  it.each([
    ["with no preload asked for", {}, [LIBRARY]],
    ["after a preload the environment asked for", { LD_PRELOAD: OTHER_PRELOAD }, [OTHER_PRELOAD, LIBRARY]],
  ])("has the library preloaded into the web process %s", async (_case, env, expected) => {
    app = await startApp({ env });
    await pageUi(app).find("body", { timeoutMs: 60_000 });
    const pids = webProcesses(app);
    expect(pids.length).toBeGreaterThan(0);
    for (const pid of pids) {
      expect(preloadOf(pid)?.split(":")).toEqual(expected);
      expect(readFileSync(`/proc/${pid}/maps`, "latin1")).toContain(basename(LIBRARY));
    }
  });

  it("is not split by the allocator's given-back pages", async () => {
    app = await startApp();
    await pageUi(app).find("body", { timeoutMs: 60_000 });
    expect(await app.executeAsync<number>(CHURN)).toBe(6);
    // The allocator gives pages back from its own thread a little after they fall empty.
    await new Promise((resolve) => setTimeout(resolve, 3000));
    const [pid] = webProcesses(app);
    const mappings = mappingsOf(pid);
    expect(mappings.filter((mapping) => mapping.anonymous).length).toBeGreaterThan(10);
    expect(splitByDumpMark(mappings)).toBe(0);
  });
});

describe("the page's script heap", () => {
  let app: DesktopApp | null = null;
  afterEach(async () => {
    await app?.close();
    app = null;
  });

  it.each([
    ["by default", {}, "0.5"],
    ["as the environment asked", { JSC_heapGrowthMaxIncrease: "2.5" }, "2.5"],
  ])("grows between full collections by at most what the shell allows, %s", async (_case, env, expected) => {
    app = await startApp({ env });
    await pageUi(app).find("body", { timeoutMs: 60_000 });
    const pids = webProcesses(app);
    expect(pids.length).toBeGreaterThan(0);
    for (const pid of pids) expect(environmentOf(pid, "JSC_heapGrowthMaxIncrease")).toBe(expected);
    // The page runs with it: a script that makes and drops a few hundred MiB still ends.
    expect(await app.executeAsync<number>(CHURN)).toBe(6);
  });
});
