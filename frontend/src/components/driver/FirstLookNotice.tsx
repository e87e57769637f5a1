import { Info } from "lucide-react";
import { Alert, AlertDescription, AlertTitle } from "@/components/ui/alert";

export function FirstLookNotice() {
  return (
    <Alert>
      <Info />
      <AlertTitle>First-look summary — verify manually</AlertTitle>
      <AlertDescription>
        Findings on this page are pattern matches against EU 561/2006 reference rules and may be incomplete or wrong.
        Treat them as a starting point for your own review — check the raw activity, the regulation text, and qualified
        advice before relying on any flag or total. Kestrova is not a compliance-certification tool.
      </AlertDescription>
    </Alert>
  );
}
