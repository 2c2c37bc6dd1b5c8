# Bash completion for zt: subcommands, their actions and options, files where an option
# takes a file, the kinds of requests. Installed as share/bash-completion/completions/zt.
_zt() {
  local cur prev words cword
  _init_completion 2>/dev/null || {
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  }
  local common="--module --token --pin-file --help"
  case $prev in
    --module | --pin-file | --so-pin-file | --new-pin-file | --fields | --out)
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    --out-dir)
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
    --kind)
      COMPREPLY=($(compgen -W "organisation entrepreneur person" -- "$cur"))
      return
      ;;
    --key-algorithm)
      COMPREPLY=($(compgen -W "gost2001 gost2012-256 gost2012-512" -- "$cur"))
      return
      ;;
    --subject-rules)
      COMPREPLY=($(compgen -W "2011 2021" -- "$cur"))
      return
      ;;
    --paramset | --expiring)
      return
      ;;
    --token | --label | --container | --inn | --ogrn | --ogrnip | --snils | --kpp | --surname | --given-name | \
      --common-name | --title | --organization | --unit | --street | --locality | --region | --country | --email)
      return
      ;;
  esac
  # The family and the action: the first two words that are not options or their values.
  local family="" action="" i word
  for ((i = 1; i < cword; i++)); do
    word=${words[i]}
    case $word in
      --module | --token | --pin-file) ((i++)) ;;
      -*) ;;
      *)
        if [ -z "$family" ]; then
          family=$word
        elif [ -z "$action" ]; then
          action=$word
        fi
        ;;
    esac
  done
  if [ -z "$family" ]; then
    COMPREPLY=($(compgen -W "token container request cert pin dump report error --help --version $common" -- "$cur"))
    return
  fi
  local actions="" options=""
  case $family in
    token) actions="init list" ;;
    container) actions="create list delete" ;;
    request) actions="create batch check" ;;
    cert) actions="get show install install-batch" ;;
    pin) actions="change unblock" ;;
    dump) options="--json" ;;
    report) options="--expiring --json" ;;
    error) options="" ;;
  esac
  if [ -n "$actions" ] && [ -z "$action" ]; then
    COMPREPLY=($(compgen -W "$actions --help" -- "$cur"))
    return
  fi
  case "$family $action" in
    "token init") options="--label --so-pin-file" ;;
    "token list" | "container list") options="--json" ;;
    "container create") options="--key-algorithm --paramset" ;;
    "container delete") options="--yes" ;;
    "request create")
      options="--kind --container --out --existing --fields --no-check --key-algorithm --paramset --subject-rules --inn --ogrn --ogrnip --snils --kpp \
--surname --given-name --common-name --title --organization --unit --street --locality --region --country --email"
      ;;
    "request batch") options="--out-dir --no-check" ;;
    "request check") options="--subject-rules --json" ;;
    "cert get") options="--der" ;;
    "pin change") options="--new-pin-file" ;;
    "pin unblock") options="--so-pin-file --new-pin-file" ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options $common" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}
complete -F _zt zt
