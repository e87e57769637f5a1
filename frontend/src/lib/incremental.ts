import { useEffect, useRef, useState } from "react";

/**
 * How many items of a long list to draw: `first` at once, then `step` more
 * each time the returned sentinel element comes within `margin` of the
 * viewport. A list of years of weeks is drawn in the time of a few screens.
 */
export function useIncrementalCount(total: number, first: number, step: number, margin = "1500px") {
  const [count, setCount] = useState(() => Math.min(total, first));
  const sentinel = useRef<HTMLDivElement>(null);
  useEffect(() => setCount(Math.min(total, first)), [total, first]);
  useEffect(() => {
    const el = sentinel.current;
    if (!el || count >= total || typeof IntersectionObserver === "undefined") return;
    const io = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) setCount((c) => Math.min(total, c + step));
      },
      { rootMargin: margin },
    );
    io.observe(el);
    return () => io.disconnect();
  }, [count, total, step, margin]);
  return { count, sentinel };
}
