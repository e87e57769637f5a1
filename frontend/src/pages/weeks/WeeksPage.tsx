import { useRouteLoaderData } from "react-router";
import type { DriverData } from "@/lib/data";

export default function WeeksPage() {
  const data = useRouteLoaderData("driver") as DriverData | undefined;
  return (
    <div className="p-6">
      <h1 className="font-heading text-xl">Weeks</h1>
      <p className="text-muted-foreground text-sm">{data?.cardNumber}</p>
    </div>
  );
}
