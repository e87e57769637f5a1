// Data a page draws without waiting for: the route's loader starts the call
// and the page shows what it has, adding the rest once it is there.
import { useEffect, useState } from "react";

/** A value on its way; `value` or `error` is set once it has arrived. */
export interface Later<T> {
  promise: Promise<T>;
  value?: T;
  error?: unknown;
}

function track<T>(l: Later<T>, promise: Promise<T>): Promise<T> {
  promise.then(
    (v) => (l.value = v),
    (e: unknown) => (l.error = e),
  );
  return promise;
}

export function later<T>(promise: Promise<T>): Later<T> {
  const l: Later<T> = { promise };
  track(l, promise);
  return l;
}

/** A Later whose call is made only when its promise is first asked for. */
export function laterOnDemand<T>(load: () => Promise<T>): Later<T> {
  let promise: Promise<T> | undefined;
  const l = {} as Later<T>;
  Object.defineProperty(l, "promise", { get: () => (promise ??= track(l, load())) });
  return l;
}

/**
 * The value of `l`: at once when it has arrived, else undefined until the
 * frame after it arrives. With `afterPaint` it is asked for only once the
 * page has been drawn: what it draws (a map) must not hold back the rest.
 * While a newer Later is on its way the last value stays. A failed call
 * throws its error to the route's error page.
 */
export function useLater<T>(l: Later<T>, afterPaint = false): T | undefined {
  const [state, setState] = useState<{ value?: T; error?: unknown }>({ value: l.value });
  const painted = usePainted(!afterPaint);
  useEffect(() => {
    if (!painted) return;
    if (l.value !== undefined || l.error !== undefined) {
      setState({ value: l.value, error: l.error });
      return;
    }
    let live = true;
    const show = (s: { value?: T; error?: unknown }) =>
      requestAnimationFrame(() => setTimeout(() => live && setState(s)));
    l.promise.then(
      (value) => show({ value }),
      (error: unknown) => show({ error }),
    );
    return () => {
      live = false;
    };
  }, [l, painted]);
  if (state.error !== undefined) throw state.error;
  if (!painted) return undefined;
  return l.value !== undefined ? l.value : state.value;
}

/**
 * False until the frame after the component was first drawn, then true: a
 * page draws what is on its first screen at once and the rest after it.
 * True from the start when `already` is.
 */
export function usePainted(already = false): boolean {
  const [painted, setPainted] = useState(already);
  useEffect(() => {
    if (painted) return;
    let live = true;
    requestAnimationFrame(() => setTimeout(() => live && setPainted(true)));
    return () => {
      live = false;
    };
  }, [painted]);
  return painted;
}
