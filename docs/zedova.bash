# bash completion for zedova(1): commands, each command's options and their fixed values.
_zedova() {
    local cur prev words cword
    _init_completion || return

    local commands="info apply map about help"
    local filter="--mode --amount --ridges --params --module"
    local -A options=(
        [info]="--module --help"
        [apply]="$filter --rect --mask --interpolation --quality --compression --png-level --format --output-dir --suffix -j --jobs --last --quiet --timing --dialog --script
                 --screenshot --live --headless --screen --scale --dialog-alone --no-beep --beeps --threads --help"
        [map]="$filter --last --width --height --image --mask -o --output --format --help"
        [about]="--script --screenshot --live --headless --screen --scale --dialog-alone --no-beep --beeps --module --help"
        [help]="$commands"
    )

    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    local command=${words[1]}
    case $prev in
    --mode)
        COMPREPLY=($(compgen -W "around out pond" -- "$cur")); return ;;
    --interpolation)
        COMPREPLY=($(compgen -W "nearest bilinear bicubic" -- "$cur")); return ;;
    --screen)
        COMPREPLY=($(compgen -W "640x480 800x600 1024x768" -- "$cur")); return ;;
    --compression)
        COMPREPLY=($(compgen -W "none lzw deflate packbits zstd" -- "$cur")); return ;;
    --format)
        if [[ $command == apply ]]; then
            COMPREPLY=($(compgen -W "png jpeg tiff" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "raw stmap" -- "$cur"))
        fi
        return ;;
    --output-dir)
        _filedir -d; return ;;
    -j | --jobs | --suffix)
        return ;;
    --mask)
        COMPREPLY=($(compgen -W "alpha" -- "$cur"))
        _filedir '@(png|PNG|jpg|JPG|jpeg|JPEG|tif|TIF|tiff|TIFF)'
        return ;;
    --module)
        _filedir so; return ;;
    --screenshot)
        _filedir png; return ;;
    --image)
        _filedir '@(png|PNG|jpg|JPG|jpeg|JPEG|tif|TIF|tiff|TIFF)'; return ;;
    --params | --script | -o | --output)
        _filedir; return ;;
    --amount | --ridges | --width | --height | --rect | --quality | --png-level | --scale | --threads)
        return ;;
    esac
    if [[ $cur == -* || $command == help ]]; then
        COMPREPLY=($(compgen -W "${options[$command]}" -- "$cur"))
        return
    fi
    [[ $command == apply ]] && _filedir '@(png|PNG|jpg|JPG|jpeg|JPEG|tif|TIF|tiff|TIFF)'
}
complete -F _zedova zedova
