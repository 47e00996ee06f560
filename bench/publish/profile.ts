// Profiles publishing alone: CPU time by function (self time) and bytes
// allocated by function, including what the collector reclaimed, so the
// churn of short-lived strings shows up and not only what the site keeps.
import { mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { Session } from "node:inspector/promises";
import { type CallFrame, type CpuProfile, frameName } from "../shared/cpuProfile";

const PROFILE_ROUNDS = 3;
const CPU_SAMPLING_MICROSECONDS = 100;
const HEAP_SAMPLING_BYTES = 4096;
const TOP = 15;

interface HeapNode {
  callFrame: CallFrame;
  selfSize: number;
  children: HeapNode[];
}


function printTop(title: string, totals: Map<string, number>, unit: string, scale: number): void {
  const all = [...totals.values()].reduce((sum, value) => sum + value, 0);
  console.log(`# ${title}: ${(all / scale).toFixed(1)} ${unit} over ${PROFILE_ROUNDS} publishes`);
  for (const [name, value] of [...totals].sort((a, b) => b[1] - a[1]).slice(0, TOP)) {
    console.log(`#   ${(value / scale).toFixed(1).padStart(8)} ${unit} ${((100 * value) / all).toFixed(1).padStart(5)}%  ${name}`);
  }
}

/** Runs `publish` under the CPU and allocation profilers and writes and summarises both profiles into `folder`. */
export async function profilePublishing(folder: string, publish: () => Promise<unknown>): Promise<void> {
  const session = new Session();
  session.connect();
  await session.post("Profiler.enable");
  await session.post("HeapProfiler.enable");
  await session.post("Profiler.setSamplingInterval", { interval: CPU_SAMPLING_MICROSECONDS });
  await session.post("HeapProfiler.startSampling", {
    samplingInterval: HEAP_SAMPLING_BYTES,
    includeObjectsCollectedByMajorGC: true,
    includeObjectsCollectedByMinorGC: true,
  });
  await session.post("Profiler.start");
  for (let round = 0; round < PROFILE_ROUNDS; round++) await publish();
  const { profile } = (await session.post("Profiler.stop")) as unknown as { profile: CpuProfile };
  const { profile: heap } = (await session.post("HeapProfiler.stopSampling")) as unknown as { profile: { head: HeapNode } };
  session.disconnect();

  const target = resolve(folder);
  mkdirSync(target, { recursive: true });
  writeFileSync(join(target, "publish.cpuprofile"), JSON.stringify(profile));
  writeFileSync(join(target, "publish.heapprofile"), JSON.stringify(heap));

  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const cpu = new Map<string, number>();
  profile.samples.forEach((id, index) => {
    const name = frameName(byId.get(id)!.callFrame);
    cpu.set(name, (cpu.get(name) ?? 0) + profile.timeDeltas[index]);
  });
  printTop("CPU self time", cpu, "ms", 1000);

  const allocated = new Map<string, number>();
  const pending = [heap.head];
  while (pending.length > 0) {
    const node = pending.pop()!;
    const name = frameName(node.callFrame);
    allocated.set(name, (allocated.get(name) ?? 0) + node.selfSize);
    pending.push(...node.children);
  }
  printTop("bytes allocated", allocated, "MB", 1e6);
  console.log(`# profiles written to ${target}`);
}
