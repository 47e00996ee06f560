// Profiles one step of the benchmark (the warm opening): CPU self time by
// function, so that a figure that falls short names its top costs.
import { writeFileSync } from "node:fs";
import { Session } from "node:inspector/promises";
import { type CallFrame, type CpuProfile, frameName } from "../shared/cpuProfile";

const CPU_SAMPLING_MICROSECONDS = 200;
const TOP = 25;



/** Runs `work` under the CPU profiler, prints the functions with the most self time and writes the profile to `file`. */
export async function profiled<T>(label: string, file: string, work: () => Promise<T>): Promise<T> {
  const session = new Session();
  session.connect();
  await session.post("Profiler.enable");
  await session.post("Profiler.setSamplingInterval", { interval: CPU_SAMPLING_MICROSECONDS });
  await session.post("Profiler.start");
  const result = await work();
  const { profile } = (await session.post("Profiler.stop")) as unknown as { profile: CpuProfile };
  session.disconnect();
  writeFileSync(file, JSON.stringify(profile));
  const byId = new Map(profile.nodes.map((node) => [node.id, node]));
  const totals = new Map<string, number>();
  profile.samples.forEach((id, index) => {
    const name = frameName(byId.get(id)!.callFrame);
    totals.set(name, (totals.get(name) ?? 0) + profile.timeDeltas[index]);
  });
  const all = [...totals.values()].reduce((sum, value) => sum + value, 0);
  console.log(`# ${label}: CPU self time ${(all / 1000).toFixed(0)} ms (profile in ${file})`);
  for (const [name, value] of [...totals].sort((a, b) => b[1] - a[1]).slice(0, TOP)) {
    console.log(`#   ${(value / 1000).toFixed(1).padStart(8)} ms ${((100 * value) / all).toFixed(1).padStart(5)}%  ${name}`);
  }
  return result;
}

interface AllocationNode {
  callFrame: CallFrame;
  selfSize: number;
  children: AllocationNode[];
}

/** Bytes sampled per allocation sample: small enough to see a write's per-entry garbage. */
const ALLOCATION_SAMPLING_BYTES = 4096;

/**
 * Runs `work` under the allocation sampler, counting what the collectors freed
 * meanwhile too, and prints the functions that allocated the most, each with
 * its caller.
 */
export async function allocationProfiled<T>(label: string, work: () => Promise<T>): Promise<T> {
  const session = new Session();
  session.connect();
  await session.post("HeapProfiler.enable");
  await session.post("HeapProfiler.startSampling", {
    samplingInterval: ALLOCATION_SAMPLING_BYTES,
    includeObjectsCollectedByMajorGC: true,
    includeObjectsCollectedByMinorGC: true,
  } as never);
  const result = await work();
  const { profile } = (await session.post("HeapProfiler.stopSampling")) as unknown as { profile: { head: AllocationNode } };
  session.disconnect();
  const totals = new Map<string, number>();
  const visit = (node: AllocationNode, caller: string) => {
    const name = `${frameName(node.callFrame)} < ${caller}`;
    if (node.selfSize > 0) totals.set(name, (totals.get(name) ?? 0) + node.selfSize);
    for (const child of node.children) visit(child, frameName(node.callFrame));
  };
  visit(profile.head, "");
  const all = [...totals.values()].reduce((sum, value) => sum + value, 0);
  console.log(`# ${label}: ${(all / 1048576).toFixed(1)} MiB allocated`);
  for (const [name, value] of [...totals].sort((a, b) => b[1] - a[1]).slice(0, TOP)) {
    console.log(`#   ${(value / 1048576).toFixed(2).padStart(8)} MiB ${((100 * value) / all).toFixed(1).padStart(5)}%  ${name}`);
  }
  return result;
}
