# Sourced by scripts/test.sh and scripts/soak.sh: `stage NAME COMMAND...`
# runs one stage under a heading and keeps its time; `stage_summary` prints
# every stage's time and the total. The command runs as a plain statement,
# so `set -e` stops it at its first failing line; the exit trap then names
# the stage that failed.
stage_names=()
stage_seconds=()
current_stage=
stage_start=0
trap 'rc=$?; if [ -n "$current_stage" ]; then echo "== FAILED: $current_stage (exit $rc, after $((SECONDS - stage_start)) s) =="; fi' EXIT
stage() {
  current_stage=$1
  shift
  echo "== $current_stage =="
  stage_start=$SECONDS
  "$@"
  stage_names+=("$current_stage")
  stage_seconds+=($((SECONDS - stage_start)))
  echo "== $current_stage: $((SECONDS - stage_start)) s =="
  current_stage=
}
stage_summary() {
  local total=0 i
  echo "== stage times =="
  for i in "${!stage_names[@]}"; do
    printf '%6d s  %s\n' "${stage_seconds[$i]}" "${stage_names[$i]}"
    total=$((total + stage_seconds[i]))
  done
  printf '%6d s  total\n' "$total"
}
